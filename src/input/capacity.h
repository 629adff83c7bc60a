// The airport code index: capacity by three-character code, filled from "runways.sum".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/fields.h"
#include "records/status.h"

inline constexpr const char* CAPACITY_FILE = "runways.sum";
inline constexpr int CAPACITY_RECORDS_MAX = 10000;  // records read at most

// One entry per code whose three characters each lie in '0'..'Z' (43 values per position),
// addressed by (first, second, third character). Every entry starts at 0.
struct CapacityTable {
  static constexpr int SPAN = 'Z' - '0' + 1;  // 43
  std::array<std::int32_t, SPAN * SPAN * SPAN> RWYCAP{};
};

// Position of `code` in RWYCAP, or -1 when it is not three characters of '0'..'Z'.
int code_slot(std::string_view code);

// Capacity of `code`: its entry, or 0 for a code that has no entry.
std::int32_t capacity_of(const CapacityTable& t, std::string_view code);

// Read one record of "runways.sum" with the layout (A3,5X,I5): its code into *RWCODE and its
// capacity into the code's entry of *t (a code that has no entry is passed over). False for a
// capacity field that is not a number, with its columns in *bad when given; *t is then unchanged.
bool read_capacity_record(std::string_view record, CapacityTable& t, std::string& RWCODE, Columns* bad = nullptr);

// Fill *t from "runways.sum" on unit 1 with the layout (A3,5X,I5): at most 10,000 records, the
// last record of a code wins, end of file ends the load, a record whose code has no entry is
// passed over (its capacity field must still be a number). Unit 1 is closed afterwards.
IoStatus load_capacity(CapacityTable& t);
