// The sample generator's module: what its bytes depend on and what the short run keeps.
#include "input/sample_data.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace sample_data;

constexpr int kRecord = 60;  // a traffic record with its line feed

std::array<bool, kAirports> positions(std::initializer_list<int> list) {
  std::array<bool, kAirports> chosen{};
  for (int k : list) chosen[k - 1] = true;
  return chosen;
}

// The bytes of every file of the sample of `seed` with traffic files for `traffic`, by name.
std::vector<std::pair<std::string, std::string>> files(std::uint64_t seed, const std::array<bool, kAirports>& traffic,
                                                       int periods = kPeriods) {
  const Sample s = draw_sample(seed);
  std::vector<std::pair<std::string, std::string>> out;
  for (const SampleFile& f : sample_files(s, traffic)) out.emplace_back(f.name, sample_bytes(s, f, periods));
  return out;
}

// Whether the record's 24 counts (columns 12-59) are all blank or zero.
bool empty_period(const std::string& text, int p) {
  for (int c = 11; c < 59; ++c) {
    const char ch = text[static_cast<std::size_t>(p) * kRecord + c];
    if (ch != ' ' && ch != '0') return false;
  }
  return true;
}

// An airport's files and the reference files do not depend on which other airports get traffic
// files, and another seed gives other files.
TEST(SampleData, AirportsDrawFromStreamsOfTheirOwn) {
  const auto alone = files(7, positions({5}));
  const auto with_others = files(7, positions({2, 5, 74}));
  ASSERT_EQ(alone.size(), 5u);
  ASSERT_EQ(with_others.size(), 7u);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(alone[r], with_others[r]) << alone[r].first;
  EXPECT_EQ(alone[4], with_others[5]) << "airport 5's traffic";
  const auto other_seed = files(8, positions({5}));
  for (int r = 0; r < 5; ++r) EXPECT_NE(alone[r].second, other_seed[r].second) << alone[r].first;
}

// The short run keeps exactly the asked number of periods with traffic, each as the full year
// has it, spread over the year (the first and the last busy periods of the year's ends among
// them), and clears the rest; a limit above the year's busy periods keeps the year.
TEST(SampleData, ShortRunKeepsPeriodsOfTheYearAsTheyAre) {
  const Sample s = draw_sample(1);
  const SampleFile f = sample_files(s, positions({3}))[4];
  const std::string year = sample_bytes(s, f, kPeriods);
  ASSERT_EQ(year.size(), static_cast<std::size_t>(kPeriods) * kRecord);
  std::vector<int> busy;
  for (int p = 0; p < kPeriods; ++p)
    if (!empty_period(year, p)) busy.push_back(p);
  ASSERT_GT(busy.size(), 1000u);
  EXPECT_EQ(sample_bytes(s, f, static_cast<int>(busy.size())), year);
  for (int limit : {0, 1, 7, 500}) {
    SCOPED_TRACE(limit);
    const std::string text = sample_bytes(s, f, limit);
    ASSERT_EQ(text.size(), year.size());
    int kept = 0, last = -1;
    for (int p = 0; p < kPeriods; ++p) {
      const std::string rec = text.substr(static_cast<std::size_t>(p) * kRecord, kRecord);
      EXPECT_EQ(rec.substr(0, 11), year.substr(static_cast<std::size_t>(p) * kRecord, 11)) << "the stamps stay";
      if (empty_period(text, p)) continue;
      ++kept;
      last = p;
      EXPECT_EQ(rec, year.substr(static_cast<std::size_t>(p) * kRecord, kRecord));
    }
    EXPECT_EQ(kept, limit);
    if (limit >= 7) {
      EXPECT_GE(last, busy[busy.size() - busy.size() / limit - 1]) << "spread into the year's last part";
    }
  }
}

}  // namespace
