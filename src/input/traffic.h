// The quarter-hour traffic file of an airport: its name and its period records.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "input/sizes.h"
#include "records/fields.h"
#include "records/status.h"

// One period: four time-stamp numbers, only echoed, and the counts of the 24 categories.
// TRAF is a category vector indexed from 0: TRAF[j - 1] is the count of category j.
struct PeriodRecord {
  int STAMP1 = 0, STAMP2 = 0, STAMP3 = 0, STAMP4 = 0;
  std::array<double, NCAT> TRAF{};
};

// The traffic file of the airport with code `code`: the code followed by "2005.dat".
std::string traffic_file_name(std::string_view code);

// Open unit 1 on the traffic file of `code`, status "old". When unit 1 already holds that file,
// it stays where it is.
IoStatus open_traffic(std::string_view code);

// Fill *p from one period record with the layout (I2,1X,I2,1X,I2,1X,I1,1X,24(2F2.0)): the stamps
// and the first 24 count fields; columns 60 on are never looked at. False for a field that is not
// a number, with its columns in *bad when given.
bool parse_period(std::string_view record, PeriodRecord& p, Columns* bad = nullptr);

// Read the next period record of unit 1 into *p.
IoStatus read_period(PeriodRecord& p);
