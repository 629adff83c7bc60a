// Sizes of the airport list, its reference groups, the categories, the size classes and the year.
#pragma once

inline constexpr int NAPT = 74;        // airports, at positions 1..74
inline constexpr int NGROUP = 25;      // reference groups per airport: 1 default, g = category + 1
inline constexpr int NCAT = 24;        // traffic categories
inline constexpr int NSIZE = 5;        // size classes of the charge: sizes 0-99, 100-199, ..., 400 on
inline constexpr int NPERIOD = 35040;  // quarter-hour periods of a traffic file (365 x 96)
