// End-to-end tests of rwytoll-sample: runs the built generator into temporary folders and checks
// the files against the fixed-column layouts the program reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/fixture.h"

namespace fs = std::filesystem;

namespace {

// A traffic file has one record per quarter hour of a 365-day year: 365 * 24 * 4 = 35040. The
// files keep this length whatever --traffic-periods asks for; 35041, one more, is among the
// refused options below.
constexpr int kPeriods = 35040;

// Run the generator with `args`; return its exit status and its standard error in *err.
int run_sample(const std::vector<std::string>& args, std::string* err = nullptr) {
  ProgramResult r = run_program(RWYTOLL_BIN_DIR "/rwytoll-sample", args, ".");
  if (err != nullptr) *err = r.err;
  return r.status;
}

// ASSERT_EQ returns from the function it stands in, which must therefore be void. A failed run is
// recorded against the test and ends this helper, but the calling test goes on to its next
// statement.
void generate(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all{"--out", dir.string()};
  all.insert(all.end(), args.begin(), args.end());
  ASSERT_EQ(run_sample(all), 0);
}

// The records of a file that must end every line in a line feed alone.
std::vector<std::string> records_of(const fs::path& path) {
  std::string text = read_file(path);
  EXPECT_FALSE(text.empty()) << path;
  EXPECT_EQ(text.back(), '\n') << path;
  EXPECT_EQ(text.find('\r'), std::string::npos) << path;
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the line feed, and the one that ends the file adds no empty record, so the
  // vector's size is the number of records. An empty line in the middle would still count as one.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Columns first..last (counted from 1) of a record.
std::string cols(const std::string& rec, int first, int last) {
  // Columns 4..10 become substr(3, 7). A record that ends inside the range gives a shorter string
  // and one that ends before column first - 1 throws std::out_of_range, so the layout tests check
  // a record's length before they cut it.
  return rec.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
}

std::string no_blanks(std::string s) {
  // Blanks inside a number are closed up too, so a field "1 2" reads as 12.
  std::erase(s, ' ');
  return s;
}

// A numeric field in the form `form`, blanks ignored, all blank 0; a field of another form fails.
double parsed(const std::string& field, const std::regex& form) {
  std::string s = no_blanks(field);
  if (s.empty()) return 0;
  // regex_match must cover the whole field, so "12x" or "1e3" fails. The failure doesn't stop the
  // test: atof still returns whatever number the text starts with.
  EXPECT_TRUE(std::regex_match(s, form)) << "'" << field << "'";
  return std::atof(s.c_str());
}

// An Fw.0 field: a plain decimal.
double number(const std::string& field) {
  // Takes "5", "5.", "5.25" and ".5", but not a point alone. It is static because building a regex
  // is slow and the year test parses 24 counts for each of 35040 records.
  static const std::regex kNumber(R"([+-]?(\d+\.?\d*|\.\d+))");
  return parsed(field, kNumber);
}

// An Iw field.
int whole_number(const std::string& field) {
  // Stricter than number(): a decimal point fails here, so "12." is no whole number although
  // number() reads it as 12.
  static const std::regex kWhole(R"([+-]?\d+)");
  return static_cast<int>(parsed(field, kWhole));
}

std::set<std::string> traffic_files(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    // A three-character code and the eight characters of "2005.dat" make 11, which keeps the
    // reference files out. The set also makes the result independent of the order in which the
    // directory is listed.
    if (n.size() == 11 && n.ends_with("2005.dat")) names.insert(n);
  }
  return names;
}

std::vector<std::string> codes_of(const fs::path& dir) {
  std::vector<std::string> codes;
  // File order is kept, so codes[k] belongs to airport k + 1 of the --airports option.
  for (const std::string& rec : records_of(dir / "alphabyapt.dat")) codes.push_back(cols(rec, 1, 3));
  return codes;
}

// Capacity by code as the program loads it: the last record of a code wins.
std::map<std::string, int> capacities(const fs::path& dir) {
  std::map<std::string, int> cap;
  for (const std::string& rec : records_of(dir / "runways.sum")) {
    EXPECT_EQ(rec.size(), 13u) << rec;
    EXPECT_EQ(cols(rec, 4, 8), "     ") << rec;
    // Assignment replaces the value of an earlier record with the same code. The map's size is
    // thus the number of distinct codes, not of records.
    cap[cols(rec, 1, 3)] = whole_number(cols(rec, 9, 13));
  }
  return cap;
}

// The 24 counts of a period record, checked to be whole numbers 0..15.
std::vector<int> counts_of(const std::string& rec) {
  std::vector<int> c;
  for (int j = 0; j < 24; ++j) {
    // Each count is two columns wide: j = 0 reads columns 12-13 and j = 23 reads 58-59, the end of
    // the 59-column record. number() lets a count be written as "5."; the comparison with its int
    // cast then refuses a fraction such as 5.5.
    double n = number(cols(rec, 12 + 2 * j, 13 + 2 * j));
    EXPECT_TRUE(n >= 0 && n <= 15 && n == static_cast<int>(n)) << rec;
    c.push_back(static_cast<int>(n));
  }
  return c;
}

int total_of(const std::vector<int>& counts) {
  int sum = 0;
  for (int n : counts) sum += n;
  return sum;
}

TEST(Sample, SeedDeterminesEveryByte) {
  TempDir a, b, c;
  const std::vector<std::string> args{"--airports", "1,2", "--traffic-periods", "30"};
  // Only the seed differs between the three runs, so any difference in their files comes from it.
  auto with_seed = [&](const char* seed) {
    std::vector<std::string> v{"--seed", seed};
    v.insert(v.end(), args.begin(), args.end());
    return v;
  };
  generate(a.path, with_seed("7"));
  generate(b.path, with_seed("7"));
  generate(c.path, with_seed("8"));

  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(a.path)) names.insert(e.path().filename().string());
  // Four reference files and one traffic file for each of the two airports.
  ASSERT_EQ(names.size(), 6u);
  for (const std::string& n : names) EXPECT_EQ(read_file(fs::path(a.path) / n), read_file(fs::path(b.path) / n)) << n;
  for (const char* n : {"runways.sum", "alphabyapt.dat", "odpctbus.dat", "acinfobyaptp05.dat"})
    EXPECT_NE(read_file(fs::path(a.path) / n), read_file(fs::path(c.path) / n)) << n;
  // Compares names, not contents: traffic files are named after the airport codes, so another seed
  // must give airports 1 and 2 other codes.
  EXPECT_NE(traffic_files(a.path), traffic_files(c.path));
}

TEST(Sample, ReferenceFilesFollowTheirLayouts) {
  TempDir d;
  generate(d.path, {"--seed", "3", "--airports", "none"});
  EXPECT_TRUE(traffic_files(d.path).empty());

  std::vector<std::string> alpha = records_of(fs::path(d.path) / "alphabyapt.dat");
  ASSERT_EQ(alpha.size(), 74u);
  std::set<std::string> distinct;
  for (const std::string& rec : alpha) {
    ASSERT_EQ(rec.size(), 10u) << rec;
    EXPECT_TRUE(std::regex_match(cols(rec, 1, 3), std::regex("[A-Z]{3}"))) << rec;
    distinct.insert(cols(rec, 1, 3));
    // number() would accept a value without a decimal point, so the point is required separately.
    EXPECT_NE(cols(rec, 4, 10).find('.'), std::string::npos) << rec;
    double value = number(cols(rec, 4, 10));
    EXPECT_TRUE(value >= 0.5 && value <= 3) << rec;
  }
  EXPECT_EQ(distinct.size(), 74u);

  std::vector<std::string> pctbus = records_of(fs::path(d.path) / "odpctbus.dat");
  ASSERT_EQ(pctbus.size(), 74u);
  for (std::size_t k = 0; k < 74; ++k) {
    ASSERT_EQ(pctbus[k].size(), 39u) << pctbus[k];
    // Record k of each reference file must belong to the same airport as record k of
    // alphabyapt.dat.
    EXPECT_EQ(cols(pctbus[k], 1, 3), cols(alpha[k], 1, 3));
    double value = number(cols(pctbus[k], 30, 39));
    EXPECT_TRUE(value >= 0.15 && value <= 0.6) << pctbus[k];
  }

  std::vector<std::string> acinf = records_of(fs::path(d.path) / "acinfobyaptp05.dat");
  ASSERT_EQ(acinf.size(), 74u);
  int group1_completion = 0, airports_with_fallback = 0;
  bool very_large = false;
  for (std::size_t k = 0; k < 74; ++k) {
    const std::string& rec = acinf[k];
    ASSERT_EQ(rec.size(), 653u);
    EXPECT_EQ(cols(rec, 1, 3), cols(alpha[k], 1, 3));
    bool fallback = false;
    for (int g = 1; g <= 25; ++g) {
      // After the code come 25 groups of 26 columns, four fields of six and two blanks. Group 1
      // starts at column 4 and group 25 at 628, ending at 653, the record length.
      int c = 4 + 26 * (g - 1);
      double stage = number(cols(rec, c, c + 5)), seats = number(cols(rec, c + 6, c + 11));
      double passengers = number(cols(rec, c + 12, c + 17));
      double block = number(cols(rec, c + 18, c + 23));
      EXPECT_EQ(cols(rec, c + 24, c + 25), "  ") << "airport " << k + 1 << " group " << g;
      bool data = stage > 0 && seats > 0;
      if (g == 1) {
        EXPECT_TRUE(data) << "airport " << k + 1;
      }
      if (g == 19 && stage <= 0) ++group1_completion;
      // Groups 13 and 24 are overwritten by the loader's completion, 19 is the fallback itself.
      if (g != 13 && g != 19 && g != 24 && !data) fallback = true;
      // A group without a stage length has nothing more to check. One with a stage length but no
      // seats still has its stage checked, and leaves at the next test.
      if (stage <= 0) continue;
      EXPECT_TRUE(stage >= 100 && stage <= 3000) << "airport " << k + 1 << " group " << g;
      if (seats <= 0) continue;
      // Seats from 401 to 500 are refused, so anything above 500 is the very large class, which
      // has to turn up at least once in the whole file.
      EXPECT_TRUE((seats >= 9 && seats <= 400) || (seats > 500 && seats < 600)) << seats;
      very_large = very_large || seats > 500;
      EXPECT_TRUE(passengers > 0 && passengers <= seats) << passengers;
      EXPECT_TRUE(block >= 30 && block <= 400) << block;
    }
    airports_with_fallback += fallback;
  }
  EXPECT_EQ(airports_with_fallback, 74);
  // Some airports must lack a stage length in group 19 and some must have one, so that the sample
  // holds both cases.
  EXPECT_GT(group1_completion, 0);
  EXPECT_LT(group1_completion, 74);
  EXPECT_TRUE(very_large);

  std::map<std::string, int> cap = capacities(d.path);
  // The file must also hold codes that are not in the airport list.
  EXPECT_GT(cap.size(), 74u);
  for (const std::string& code : distinct) {
    // Checked before cap[code] is read, because operator[] would insert a missing code with
    // capacity 0.
    ASSERT_TRUE(cap.count(code)) << code;
    EXPECT_TRUE(cap[code] >= 10 && cap[code] <= 60) << code;
  }
}

// Airports 1-4 write their counts in four different styles; each must read as the same layout.
TEST(Sample, TrafficFilesHoldAYearWithTheRequestedTraffic) {
  TempDir small, full;
  generate(small.path, {"--seed", "5", "--airports", "1-4", "--traffic-periods", "40"});
  generate(full.path, {"--seed", "5", "--airports", "1-4"});
  // Both runs use one seed and so share their codes; the list from the short run names the files
  // of the full run too.
  std::vector<std::string> codes = codes_of(small.path);
  std::map<std::string, int> cap = capacities(full.path);

  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("airport " + codes[k]);
    std::vector<std::string> some = records_of(fs::path(small.path) / (codes[k] + "2005.dat"));
    std::vector<std::string> year = records_of(fs::path(full.path) / (codes[k] + "2005.dat"));
    ASSERT_EQ(some.size(), static_cast<std::size_t>(kPeriods));
    ASSERT_EQ(year.size(), static_cast<std::size_t>(kPeriods));

    int busy_some = 0, busy_year = 0, above_capacity = 0, most_categories = 0;
    int day = 0, month = 1, day_in_month = 1;
    const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int i = 0; i < kPeriods; ++i) {
      const std::string& rec = year[static_cast<std::size_t>(i)];
      ASSERT_EQ(rec.size(), 59u) << rec;
      // i % 96 is the quarter hour within the day. For i = 95 the hour is 95 / 4 = 23 and the
      // quarter 95 % 4 + 1 = 4.
      int hour = i % 96 / 4;
      EXPECT_EQ(whole_number(cols(rec, 1, 2)), month) << rec;
      EXPECT_EQ(whole_number(cols(rec, 4, 5)), day_in_month) << rec;
      EXPECT_EQ(whole_number(cols(rec, 7, 8)), hour) << rec;
      EXPECT_EQ(whole_number(cols(rec, 10, 10)), i % 4 + 1) << rec;
      // Columns 3, 6, 9 and 11 must be blank. The empty string in front makes + join the
      // characters; without it their codes would be added as integers.
      EXPECT_EQ(std::string() + rec[2] + rec[5] + rec[8] + rec[10], "    ") << rec;
      std::vector<int> counts = counts_of(rec);
      int total = total_of(counts);
      busy_year += total > 0;
      above_capacity += total > cap[codes[k]];
      int nonzero = 0;
      for (int n : counts) nonzero += n > 0;
      most_categories = std::max(most_categories, nonzero);
      if (hour >= 1 && hour <= 4) {
        EXPECT_EQ(total, 0) << rec;  // empty nights
      }

      // The short run keeps some periods of the full year as they are and clears the others.
      const std::string& cut = some[static_cast<std::size_t>(i)];
      ASSERT_EQ(cols(cut, 1, 11), cols(rec, 1, 11));
      std::vector<int> cut_counts = counts_of(cut);
      if (total_of(cut_counts) > 0) {
        ++busy_some;
        EXPECT_EQ(cut, rec);
      }
      // The date moves on only after a day's last record has been checked, since && skips the
      // increment for the others. After 31 January day_in_month becomes 32, which is over 31, so
      // it returns to 1 and month becomes 2. After 31 December month is 13, but the loop ends
      // there.
      if (i % 96 == 95 && ++day_in_month > month_days[month - 1]) {
        day_in_month = 1;
        ++month;
      }
      day += i % 96 == 95;
    }
    EXPECT_EQ(day, 365);
    EXPECT_EQ(busy_some, 40);
    EXPECT_GT(busy_year, 20000);
    EXPECT_GT(above_capacity, 100);
    EXPECT_LE(most_categories, 12);
  }

  // Asking for 0 periods still writes the airport's file, with every count zero.
  TempDir none;
  generate(none.path, {"--seed", "5", "--airports", "4", "--traffic-periods", "0"});
  for (const std::string& rec : records_of(fs::path(none.path) / (codes[3] + "2005.dat")))
    EXPECT_EQ(total_of(counts_of(rec)), 0) << rec;
}

TEST(Sample, AirportsOptionChoosesTheTrafficFiles) {
  TempDir d;
  // The list mixes a range, a single number and a repeat: 2 is already in 1-3 and must do no harm.
  // Airports 1, 2, 3 and 7 are indexes 0, 1, 2 and 6 below.
  generate(d.path, {"--seed", "9", "--airports", "1-3,7,2", "--traffic-periods", "0"});
  std::vector<std::string> codes = codes_of(d.path);
  std::set<std::string> expected;
  for (int k : {0, 1, 2, 6}) expected.insert(codes[static_cast<std::size_t>(k)] + "2005.dat");
  EXPECT_EQ(traffic_files(d.path), expected);
}

// The sample never replaces a file. Run into a folder that already holds its files, it leaves
// those of the same bytes as they are and writes the missing ones; a file of other bytes, or
// anything else under one of its names, is refused before anything is written.
TEST(Sample, NeverReplacesAFile) {
  TempDir first;
  const std::vector<std::string> args{"--seed", "3", "--airports", "1-2", "--traffic-periods", "20"};
  generate(first.path, args);
  const std::vector<std::string> codes = codes_of(first.path);
  const std::string traffic = codes[1] + "2005.dat";
  struct Case {
    const char* what;
    std::string file;  // the file of the sample that is changed before the second run
    int change;        // 0 removed, 1 a byte more, 2 the same size with a byte changed, 3 a folder
    int status;
  };
  const std::vector<Case> cases{
      {"all there, the same bytes", "", 0, 0},
      {"one missing", "odpctbus.dat", 0, 0},
      {"a reference file with a byte more", "runways.sum", 1, 2},
      {"a traffic file with one byte changed", traffic, 2, 2},
      {"a folder under a file's name", "alphabyapt.dat", 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    fs::copy(first.path, d.path, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (!c.file.empty()) {
      const std::string f = (fs::path(d.path) / c.file).string();
      // The content is read before the file is removed, as changes 1 and 2 write it back altered.
      // Change 0 stops at the removal, and change 3 puts a folder in its place.
      std::string text = read_file(f);
      fs::remove(f);
      if (c.change == 1) text += "x";
      // Flipping the lowest bit always gives a different byte and keeps the size, so a comparison
      // of sizes alone would miss it.
      if (c.change == 2) text[text.size() / 2] ^= 1;
      if (c.change == 3) fs::create_directory(f);
      if (c.change == 1 || c.change == 2) write_file(f, text);
    }
    std::map<std::string, std::string> before;
    std::map<std::string, fs::file_time_type> times;
    for (const auto& e : fs::directory_iterator(d.path)) {
      if (e.is_regular_file()) before[e.path().filename()] = read_file(e.path().string());
      // Taken before the second run, so a file removed for the case has no entry and is free to
      // get a new time.
      times[e.path().filename()] = fs::last_write_time(e.path());
    }
    std::vector<std::string> all{"--out", d.path};
    all.insert(all.end(), args.begin(), args.end());
    std::string err;
    ASSERT_EQ(run_sample(all, &err), c.status) << err;
    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(d.path))
      if (e.is_regular_file()) after[e.path().filename()] = read_file(e.path().string());
    if (c.status == 0) {
      // The files are the sample's, and those that were there were not touched.
      std::map<std::string, std::string> expected;
      for (const auto& e : fs::directory_iterator(first.path))
        expected[e.path().filename()] = read_file(e.path().string());
      EXPECT_EQ(after, expected);
      // Equal contents alone would not show whether a file was rewritten with the same bytes; the
      // unchanged write time does.
      for (const auto& [name, t] : times) EXPECT_EQ(fs::last_write_time(fs::path(d.path) / name), t) << name;
    } else {
      EXPECT_EQ(after, before);  // nothing written
      EXPECT_NE(err.find((fs::path(d.path) / c.file).string() + " is in the way: it "), std::string::npos) << err;
      EXPECT_NE(err.find("nothing was written"), std::string::npos) << err;
    }
  }
}

TEST(Sample, BadOptionsExitWithUsage) {
  // Several cases sit just past a limit: 75 with 74 airports, 35041 with 35040 periods. The long
  // seed is above 2^64 - 1, and "--seed" alone comes last on the command line, so it has no value.
  const std::vector<std::vector<std::string>> cases{
      {"--seed"},
      {"--seed", "x"},
      {"--seed", "-1"},
      {"--seed", "99999999999999999999"},
      {"--airports", "0"},
      {"--airports", "75"},
      {"--airports", "3-1"},
      {"--airports", "1,,2"},
      {"--airports", ""},
      {"--airports", "1-"},
      {"--traffic-periods", "35041"},
      {"--traffic-periods", "-1"},
      {"--out", ""},
      {"--frobnicate", "1"},
      {"stray"},
  };
  for (const auto& args : cases) {
    TempDir d;
    // A valid --out comes first, so the case with an empty --out tests that a later bad value is
    // refused all the same.
    std::vector<std::string> all{"--out", d.path};
    all.insert(all.end(), args.begin(), args.end());
    std::string err;
    EXPECT_EQ(run_sample(all, &err), 2) << args[0];
    EXPECT_TRUE(err.starts_with("rwytoll-sample: ")) << err;
    EXPECT_NE(err.find("\nusage: rwytoll-sample"), std::string::npos) << err;
    // A refused command must leave the folder empty, so options have to be checked before the
    // first file is written.
    EXPECT_TRUE(fs::is_empty(d.path)) << args[0];
  }
}

}  // namespace
