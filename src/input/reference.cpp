/*
 * Fills the airport tables from three files through one shared loader that is handed a parse
 * function for each, stopping at the first file that fails. Airport k is simply record k of each
 * file, so all three must list the airports in the same order: the code is kept from the first
 * file and skipped unread in the others.
 */
#include "input/reference.h"

#include "records/channels.h"

namespace {

// Open `file` on unit 1, read its first NAPT records into airport k = 1..NAPT of *t with parse,
// close it.
using ParseRecord = bool (*)(std::string_view, ReferenceTables&, int, Columns*);
IoStatus load_file(const char* file, ReferenceTables& t, ParseRecord parse) {
  IoStatus st = open_channel(INPUT_UNIT, file, FileStatus::old, Access::read);
  // A failed open or a bad record ends the loop through st. End of file counts as a failure here,
  // and records after the last airport are not read.
  for (int k = 1; k <= NAPT && st.ok(); ++k) {
    std::string_view record;
    st = next_record(INPUT_UNIT, &record);
    if (st.ok() && !parse(record, t, k, nullptr))
      st = IoStatus::failure(IoCode::conversion_error, INPUT_UNIT, channel_file(INPUT_UNIT));
  }
  if (!st.ok()) return st;
  return close_channel(INPUT_UNIT);
}

void copy_group(ReferenceTables& t, int k, int from, int to) {
  // All four tables are copied together so that a group's values come from one source.
  for (AirportGroups* table : {&t.ACINF1, &t.ACINF2, &t.ACINF3, &t.ACINF4}) (*table)[k][to] = (*table)[k][from];
}

}  // namespace

double group3_time(double x, double y) {
  // Each addition rounds, so regrouping the terms could change the last bits. For x = 1000 and y =
  // 100 the result is about 162.72.
  double p = (x * double(0.128108f) + double(33.1002f)) + (x * x) * double(-2.43e-6f);
  p = p + y * double(0.071502f);
  return (y * y) * double(-0.000321f) + p;
}

void complete_groups(ReferenceTables& t, int k) {
  if (t.ACINF1[k][19] > 0) {
    copy_group(t, k, 19, 13);
    copy_group(t, k, 19, 24);
  } else {
    copy_group(t, k, 1, 13);
    copy_group(t, k, 1, 24);
    copy_group(t, k, 1, 19);
  }
}

bool parse_alpha(std::string_view record, ReferenceTables& t, int k, Columns* bad) {
  static const Layout kAlpha = make_layout("(A3,F7.0)");
  return read_fields(record, kAlpha, {t.APTCODE[k], t.ALPHA[k]}, bad);
}

bool parse_pctbus(std::string_view record, ReferenceTables& t, int k, Columns* bad) {
  // The two skips pass over 29 columns, so the share is read from columns 30-39.
  static const Layout kPctbus = make_layout("(3X,26X,F10.0)");
  return read_fields(record, kPctbus, {t.PCTBUS[k]}, bad);
}

bool parse_acinfo(std::string_view record, ReferenceTables& t, int k, Columns* bad) {
  static const Layout kAcinfo = make_layout("(3X,25(4F6.0,2X))");
  // Read into a local array first, so a bad field leaves the airport's groups untouched.
  std::array<double, 4 * NGROUP> v{};
  if (!read_fields(record, kAcinfo, {v}, bad)) return false;
  for (int g = 1; g <= NGROUP; ++g) {
    // The record holds four numbers per group in turn, so group 3 takes v[8] to v[11].
    t.ACINF1[k][g] = v[4 * (g - 1)];
    t.ACINF2[k][g] = v[4 * (g - 1) + 1];
    t.ACINF3[k][g] = v[4 * (g - 1) + 2];
    t.ACINF4[k][g] = v[4 * (g - 1) + 3];
  }
  // Replaces the fourth value just taken from the record for group 3.
  t.ACINF4[k][3] = group3_time(t.ACINF1[k][3], t.ACINF2[k][3]);
  complete_groups(t, k);
  return true;
}

IoStatus load_reference(ReferenceTables& t) {
  IoStatus st = load_file(ALPHA_FILE, t, parse_alpha);
  if (!st.ok()) return st;
  st = load_file(PCTBUS_FILE, t, parse_pctbus);
  if (!st.ok()) return st;
  return load_file(ACINFO_FILE, t, parse_acinfo);
}
