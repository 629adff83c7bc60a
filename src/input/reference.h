// The airport reference tables: codes, delay coefficients, business shares and group data.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "input/sizes.h"
#include "records/fields.h"
#include "records/status.h"

inline constexpr const char* ALPHA_FILE = "alphabyapt.dat";
inline constexpr const char* PCTBUS_FILE = "odpctbus.dat";
inline constexpr const char* ACINFO_FILE = "acinfobyaptp05.dat";

// Indexed from 1 as the airport list is: APTCODE[k] for airport k = 1..74 and ACINF1[k][g] for
// group g = 1..25 (group 1 the default group, group j + 1 belonging to category j); entries 0
// are unused and stay 0.
using AirportGroups = std::array<std::array<double, NGROUP + 1>, NAPT + 1>;
struct ReferenceTables {
  std::array<std::string, NAPT + 1> APTCODE;  // three characters each
  std::array<double, NAPT + 1> ALPHA{};
  std::array<double, NAPT + 1> PCTBUS{};
  AirportGroups ACINF1{}, ACINF2{}, ACINF3{}, ACINF4{};
};

// Fill *t from the three reference files, in the order "alphabyapt.dat" (A3,F7.0),
// "odpctbus.dat" (3X,26X,F10.0), "acinfobyaptp05.dat" (3X,25(4F6.0,2X)), 74 records each on
// unit 1, deriving group 3's time and completing groups 13, 19 and 24 as each group record is
// read. A file with fewer than 74 records gives end_of_file.
IoStatus load_reference(ReferenceTables& t);

// Read record k of each reference file into airport k of *t, as the load does: "alphabyapt.dat"
// into APTCODE and ALPHA, "odpctbus.dat" into PCTBUS, "acinfobyaptp05.dat" into the 25 groups with
// group 3's derived time and the completion of groups 13, 19 and 24. False for a field that is not
// a number, with its columns in *bad when given (the groups of airport k are then left unchanged;
// the code of "alphabyapt.dat", read first, is filled).
bool parse_alpha(std::string_view record, ReferenceTables& t, int k, Columns* bad = nullptr);
bool parse_pctbus(std::string_view record, ReferenceTables& t, int k, Columns* bad = nullptr);
bool parse_acinfo(std::string_view record, ReferenceTables& t, int k, Columns* bad = nullptr);

// The derived time of group 3 from its stage length x and size y:
// -2.43e-6 x^2 + 0.128108 x + 33.1002 + 0.071502 y - 0.000321 y^2 with single-precision
// coefficients, evaluated in a fixed order.
double group3_time(double x, double y);

// Complete the groups of airport k: from group 19 into 13 and 24 when ACINF1(k,19) > 0, else from
// group 1 into 13, 24 and 19; all four tables together.
void complete_groups(ReferenceTables& t, int k);
