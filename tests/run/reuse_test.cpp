// A period whose inputs repeat an earlier period of its airport takes that period's result: the
// run writes the very bytes it writes when it computes every period (RWYTOLL_REUSE=0).
#include "run/reuse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "../support/fixture.h"
#include "../support/inputs.h"
#include "../support/runs.h"
#include "input/traffic.h"
#include "records/channels.h"
#include "run/driver.h"

namespace {

// Everything a run leaves behind.
struct Outputs {
  int status = -1;
  std::string out, err, periods, summaries, trace;
  bool operator==(const Outputs&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Outputs& r) {
  return o << "status " << r.status << ", " << r.out.size() << " bytes out, err '" << r.err << "', " << r.periods.size()
           << "/" << r.summaries.size() << "/" << r.trace.size() << " bytes in the three files";
}

// Run rwytoll on `args` in `dir` on fresh output files with RWYTOLL_REUSE=`reuse`.
Outputs run_in(const std::string& dir, const std::vector<std::string>& args, const std::string& reuse) {
  const std::string e = args[0];
  for (Output kind : {Output::period, Output::summary, Output::trace})
    std::remove((dir + "/" + output_file(kind, e)).c_str());
  ProgramResult r = run_program(rwytoll_path(), args, dir, {"RWYTOLL_REUSE=" + reuse});
  return Outputs{r.status,
                 r.out,
                 r.err,
                 read_file(dir + "/" + output_file(Output::period, e)),
                 read_file(dir + "/" + output_file(Output::summary, e)),
                 read_file(dir + "/" + output_file(Output::trace, e))};
}

// Periods with traffic in the traffic file of `code` in `dir`, and how many repeat the counts of
// an earlier one bit for bit.
std::pair<int, int> traffic_and_repeats(const std::string& dir, const std::string& code) {
  std::istringstream in(read_file(dir + "/" + traffic_file_name(code)));
  std::set<ReuseKey, bool (*)(const ReuseKey&, const ReuseKey&)> seen(
      [](const ReuseKey& a, const ReuseKey& b) { return a.bits < b.bits; });
  int traffic = 0, repeats = 0;
  for (std::string rec; std::getline(in, rec);) {
    PeriodInputs p;
    if (!parse_period(rec, p.rec)) continue;
    double sum = 0;
    for (double n : p.rec.TRAF) sum += n;
    if (sum == 0) continue;
    ++traffic;
    repeats += !seen.insert(reuse_key(p)).second;
  }
  return {traffic, repeats};
}

// Whole sample years of quiet airports and the start of busy ones, at three elasticities. The
// runs span several airports, so that a period of one airport that repeats the counts of another's
// would show a result carried across (their costs differ).
TEST(Reuse, SampleYearsGiveTheSameBytesReusedAsComputed) {
  TempDir dir;
  // Airport 56 is the quietest of the sample (95% of its periods repeat one before); 1 is busy
  // (1% of its first 1000 periods), 2 and 4 quiet, 3 in between.
  make_sample(dir.path, "1-4", 1000);
  ProgramResult g = run_program(std::string(RWYTOLL_BIN_DIR) + "/rwytoll-sample",
                                {"--out", dir.path, "--seed", "1", "--airports", "56"}, dir.path);
  ASSERT_EQ(g.status, 0) << g.err;
  std::istringstream alpha(read_file(dir.path + "/alphabyapt.dat"));
  std::vector<std::string> codes;
  for (std::string rec; std::getline(alpha, rec);) codes.push_back(rec.substr(0, 3));
  for (const auto& [k, least] : {std::pair{1, 5}, {2, 300}, {56, 25000}}) {
    const auto [traffic, repeats] = traffic_and_repeats(dir.path, codes[static_cast<std::size_t>(k - 1)]);
    EXPECT_GE(repeats, least) << "airport " << k << " of " << traffic << " periods repeats too few to show anything";
  }
  for (const std::string e : {"05", "15", "20"}) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{e, "1", "4"}, {e, "56", "56"}}) {
      SCOPED_TRACE(e + " " + args[1] + " " + args[2]);
      const Outputs computed = run_in(dir.path, args, "0");
      EXPECT_EQ(computed.status, 0) << computed.err;
      EXPECT_FALSE(computed.periods.empty());
      EXPECT_EQ(run_in(dir.path, args, "1"), computed);
    }
  }
}

// Periods whose values are not finite, categories on the fallback group, negative counts and
// searches that reach their evaluation limit, each repeated with other stamps: a repeated period
// that warned warns again, with its own stamps in the search lines.
TEST(Reuse, OddPeriodsGiveTheSameBytesReusedAsComputed) {
  TempDir dir;
  const std::vector<std::string> codes = airport_codes();
  std::vector<std::string> alpha = alpha_records(codes), runways = runways_records(codes), acinfo = acinfo_records();
  // Airport 1: cost rates that fall as the delay grows (negative passenger figures), toward a
  // delay factor that overflows a few times above the observed traffic: its searches step onto
  // values that are not numbers until their evaluation limit.
  alpha[0] = codes[0] + " 100.00";
  for (int g = 1; g <= NGROUP; ++g) acinfo[0].replace(static_cast<std::size_t>(3 + 26 * (g - 1) + 12), 6, "-99999");
  // Airport 2: capacity 0, every delay factor infinite.
  runways[3] = codes[1] + "         0";
  // Airport 3: no delay, and groups without data (the fallback group) or whose flight time is
  // exactly the delay factor 1 (a cost rate of 0/0); the capacity of airport 1, so that its periods
  // have exactly the inputs of airport 1's but for the airport's own data.
  alpha[2] = codes[2] + "   0.00";
  runways[4] = codes[2] + "        11";
  for (int g : {3, 5, 8}) acinfo[2].replace(static_cast<std::size_t>(3 + 26 * (g - 1)), 6, "     0");
  for (int g : {4, 9}) acinfo[2].replace(static_cast<std::size_t>(3 + 26 * (g - 1) + 18), 6, "     1");
  write_records(dir.path + "/runways.sum", runways);
  write_records(dir.path + "/alphabyapt.dat", alpha);
  write_records(dir.path + "/odpctbus.dat", pctbus_records());
  write_records(dir.path + "/acinfobyaptp05.dat", acinfo);
  // Each pattern of counts comes back later with other stamps; " 1" and "1 " are the same count.
  const std::vector<std::string> patterns = {" 2 1", " 1-1 3", "   4 1 1 2", " 0 0 0 0 3 1 1"};
  std::map<int, std::string> counts;
  for (std::size_t k = 0; k < patterns.size(); ++k) {
    counts[static_cast<int>(k) + 10] = patterns[k];
    counts[static_cast<int>(k) + 500] = patterns[k];
    counts[static_cast<int>(3 * k) + 3000] = patterns[k];
  }
  counts[7000] = "1 1";  // the first pattern as "1 " and " 1"
  for (int k = 1; k <= 3; ++k) write_traffic(codes[static_cast<std::size_t>(k - 1)], NPERIOD, counts);
  const Outputs computed = run_in(dir.path, {"15", "1", "3"}, "0");
  EXPECT_EQ(computed.status, 0) << computed.err;
  // The third pattern at airport 1 reaches the evaluation limit in both searches, in its first
  // period and in its repeats: periods 12, 502 and 3006 (1 January at 2 h, 6 January at 5 h,
  // 1 February at 7 h), each with its own stamps.
  const std::string warning = " *** WARNING  ERROR 1 from DBCPOL.  Maximum number of function evaluations\r\n";
  std::size_t warnings = 0;
  for (std::size_t at = computed.out.find(warning); at != std::string::npos; at = computed.out.find(warning, at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 6u) << computed.out;
  for (const char* stamps : {"QAA  1  1  2  4", "QAA  1  6  5  2", "QAA  2  1  7  2"})
    for (const char* mode : {"  0\r\n", "  1\r\n"})
      EXPECT_NE(computed.out.find(std::string(stamps) + mode), std::string::npos) << stamps << mode << computed.out;
  EXPECT_EQ(run_in(dir.path, {"15", "1", "3"}, "1"), computed);
}

TEST(Reuse, AnyOtherSettingThan0Or1IsRefusedBeforeAnyFileIsTouched) {
  TempDir dir;
  write_tables();
  for (const char* bad : {"2", "yes", "01", " 1"}) {
    ProgramResult r = run_program(rwytoll_path(), {"15", "1", "1"}, dir.path, {std::string("RWYTOLL_REUSE=") + bad});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_EQ(r.err, std::string("RWYTOLL_REUSE must be 0 (every period computed) or 1 (a repeated period takes its "
                                 "earlier result; unset for 1), not '") +
                         bad + "'\n");
    EXPECT_FALSE(file_exists("opt15c.tmp")) << bad;
  }
}

// The loop with a recording model: one computation per distinct period of an airport, every
// period applied in order with its own record, nothing carried from one airport to the next.
TEST(Reuse, TheLoopComputesEachDistinctPeriodOfAnAirportOnce) {
  TempDir dir;
  auto T = std::make_unique<RunTables>();
  T->ref.APTCODE[7] = "ABC";
  T->ELAST = -1.5;
  T->cap.RWYCAP[static_cast<std::size_t>(code_slot("ABC"))] = 42;
  PeriodLoop loop;
  init_period_loop(loop, 0);
  loop.reuse = true;
  AirportInputs ap;
  std::atomic<int> computed{0};
  std::vector<std::pair<int, double>> applied;  // stamp 3 and the result's first optimum of category 1
  ModelCalls model{
      [&](int) { return &ap; },
      [&](const PeriodInputs& in, NumContext&, PeriodResult& r) {
        ++computed;
        r.XOPT1[0] = in.rec.TRAF[0] + 100 * in.rec.TRAF[1];
      },
      [&](int, const PeriodRecord& P, const PeriodResult& r) {
        applied.emplace_back(P.STAMP3, r.XOPT1[0]);
        return IoStatus{};
      },
      [](int) { return IoStatus{}; },
  };
  // Hours 0, 1, 2, ...: the same counts in other columns forms, a different count, and -0, which
  // is not the same bits as 0.
  std::map<int, std::string> traffic = {{1, " 1 2"},  {5, "1 02"},    {9, " 2 1"},
                                        {13, " 1 2"}, {17, " 1 2-0"}, {21, " 1 2 0"}};
  write_traffic("ABC", NPERIOD, traffic);
  ASSERT_TRUE(run_airport(*T, 7, model, loop).ok());
  const std::vector<std::pair<int, double>> want = {{0, 201}, {1, 201}, {2, 102}, {3, 201}, {4, 201}, {5, 201}};
  EXPECT_EQ(applied, want);
  EXPECT_EQ(computed.load(), 3);  // " 1 2", " 2 1" and the one with -0
  EXPECT_EQ(loop.reused, 3);
  // The next airport computes its periods again, even with the same counts.
  applied.clear();
  close_channel(INPUT_UNIT);
  ASSERT_TRUE(run_airport(*T, 7, model, loop).ok());
  EXPECT_EQ(applied, want);
  EXPECT_EQ(computed.load(), 6);
  close_all_channels();
}

}  // namespace
