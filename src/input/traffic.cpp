/*
 * Opens an airport's traffic file on INPUT_UNIT and decodes its period records, from the unit or
 * from a string, through one shared layout.
 */
#include "input/traffic.h"

#include "records/channels.h"

namespace {

const Layout& period_layout() {
  // Stamps and separators take 11 columns and 24 two-column counts take 48, so decoding ends at
  // column 59.
  static const Layout kPeriod = make_layout("(I2,1X,I2,1X,I2,1X,I1,1X,24(2F2.0))");
  return kPeriod;
}

}  // namespace

std::string traffic_file_name(std::string_view code) { return std::string(code) + "2005.dat"; }

IoStatus open_traffic(std::string_view code) {
  return open_channel(INPUT_UNIT, traffic_file_name(code), FileStatus::old, Access::read);
}

bool parse_period(std::string_view record, PeriodRecord& p, Columns* bad) {
  return read_fields(record, period_layout(), {p.STAMP1, p.STAMP2, p.STAMP3, p.STAMP4, p.TRAF}, bad);
}

IoStatus read_period(PeriodRecord& p) {
  return read_record(INPUT_UNIT, period_layout(), {p.STAMP1, p.STAMP2, p.STAMP3, p.STAMP4, p.TRAF});
}
