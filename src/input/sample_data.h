// rwytoll-sample's generator: a plausible, seed-determined sample set of the program's five kinds of
// input file, as the bytes of each file. Every choice comes from a splitmix64 stream with integer
// arithmetic only, and every decimal is printed from integers, so a seed gives the same bytes on
// every machine. Each airport draws from streams of its own: its files do not depend on which
// other airports are written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sample_data {

constexpr int kAirports = 74;
constexpr int kGroups = 25;
constexpr int kCategories = 24;
constexpr int kPeriods = 365 * 96;  // 35,040

// How a group of the aircraft record is written: full data, or one of the ways data goes missing
// (each makes the program take a category's fallback group).
enum class GroupForm { kData, kBlank, kZero, kNoStage, kNoSeats, kNegativeStage };

struct Group {
  GroupForm form = GroupForm::kData;
  int stage = 0;  // miles
  int seats = 0;
  int passengers = 0;
  int block_tenths = 0;  // block time in tenths of a minute
};

struct Airport {
  std::string code;
  int alpha_milli = 0;   // delay coefficient in thousandths
  int pctbus_milli = 0;  // business share in thousandths
  int capacity = 0;      // flights per quarter hour
  std::array<Group, kGroups> groups{};
  std::array<int, kCategories> weight{};  // share of the airport's flights; 0 = not flown here
  int intensity_permille = 0;             // how busy the airport runs relative to capacity
  int zero_style = 0;                     // how its traffic file writes counts (see count_field)
};

// The sample of one seed: its airports and every code drawn for them (the runways file draws more,
// none of these).
struct Sample {
  std::uint64_t seed = 1;
  std::vector<Airport> airports;
  std::vector<std::string> taken;
};

// One file of the sample: its name in the folder, and the airport whose traffic it holds (-1 for
// the reference files, 0 to 3 in the order "runways.sum", "alphabyapt.dat", "odpctbus.dat",
// "acinfobyaptp05.dat").
struct SampleFile {
  std::string name;
  int airport = -1;
  int reference = 0;
};

// The airports of seed `seed`: codes, reference data and traffic parameters.
Sample draw_sample(std::uint64_t seed);
// The sample's files: the four reference files, then the traffic file of each airport position
// k + 1 with traffic[k] set, in position order.
std::vector<SampleFile> sample_files(const Sample& s, const std::array<bool, kAirports>& traffic);
// The bytes of file f; a traffic file keeps at most `traffic_periods` of its periods with traffic,
// spread evenly over the year, and clears the others.
std::string sample_bytes(const Sample& s, const SampleFile& f, int traffic_periods);

}  // namespace sample_data
