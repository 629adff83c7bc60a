// The program on generated sample data at several thread counts: every output byte, the exit
// status and both streams must not depend on the number of threads, also when the run stops.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <sstream>

#include "../support/fixture.h"
#include "input/traffic.h"
#include "run/threads.h"

namespace {

// Everything a run leaves behind.
struct Outputs {
  int status = -1;
  std::string out, err, periods, summaries, trace;
};

bool operator==(const Outputs& a, const Outputs& b) {
  return a.status == b.status && a.out == b.out && a.err == b.err && a.periods == b.periods &&
         a.summaries == b.summaries && a.trace == b.trace;
}

std::ostream& operator<<(std::ostream& o, const Outputs& r) {
  return o << "status " << r.status << ", " << r.out.size() << " bytes out, err '" << r.err << "', " << r.periods.size()
           << "/" << r.summaries.size() << "/" << r.trace.size() << " bytes in the three files";
}

std::size_t lines(const std::string& s) {
  std::size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

class Threads : public ::testing::Test {
 protected:
  static constexpr int kTrafficPeriods = 100;

  void SetUp() override {
    ProgramResult g = run_program(
        std::string(RWYTOLL_BIN_DIR) + "/rwytoll-sample",
        {"--out", dir.path, "--seed", "1", "--airports", "1-3", "--traffic-periods", std::to_string(kTrafficPeriods)},
        dir.path);
    ASSERT_EQ(g.status, 0) << g.err;
    std::istringstream alpha(read_file("alphabyapt.dat"));
    for (std::string rec; codes.size() < 3 && std::getline(alpha, rec);) codes.push_back(rec.substr(0, 3));
  }

  // Run "rwytoll 15 1 3" on fresh output files with `env`.
  Outputs run(const std::vector<std::string>& env) {
    for (const char* f : {"opt15c.tmp", "opt15c.tmpp", "fcvc.tmp"}) std::remove(f);
    ProgramResult r = run_program(rwytoll_path(), {"15", "1", "3"}, dir.path, env);
    return Outputs{r.status, r.out, r.err, read_file("opt15c.tmp"), read_file("opt15c.tmpp"), read_file("fcvc.tmp")};
  }

  // The run at one thread, after checking that 2 threads, all cores by number and all cores by
  // default give the very same outputs.
  Outputs same_at_every_thread_count() {
    const Outputs one = run({"RWYTOLL_THREADS=1"});
    EXPECT_EQ(run({"RWYTOLL_THREADS=2"}), one);
    EXPECT_EQ(run({"RWYTOLL_THREADS=" + std::to_string(available_cores())}), one);
    EXPECT_EQ(run({"RWYTOLL_THREADS"}), one);
    return one;
  }

  // Replace the record of the k-th period with traffic (1-based) of airport `a` (0-based) by
  // its stamp columns followed by `counts`.
  void replace_traffic_period(int a, int k, const std::string& counts) {
    const std::string file = traffic_file_name(codes[static_cast<std::size_t>(a)]);
    std::istringstream in(read_file(file));
    std::string text, rec;
    int seen = 0;
    while (std::getline(in, rec)) {
      PeriodRecord P;
      ASSERT_TRUE(parse_period(rec, P)) << rec;
      double sum = 0;
      for (double n : P.TRAF) sum += n;
      if (sum != 0 && ++seen == k) rec = rec.substr(0, 11) + counts;
      text += rec + "\n";
    }
    ASSERT_GE(seen, k);
    write_file(file, text);
  }

  TempDir dir;
  std::vector<std::string> codes;
};

TEST_F(Threads, ASampleRunWritesTheSameBytesAtEveryThreadCount) {
  const Outputs one = same_at_every_thread_count();
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.err, "");
  EXPECT_EQ(lines(one.periods), 3u * kTrafficPeriods);
  EXPECT_EQ(lines(one.summaries), 3u);
  EXPECT_GT(lines(one.trace), 3u * kTrafficPeriods);
}

// The second airport stops in the middle of its periods with traffic: the run writes everything
// before that period, nothing after it, and no summary line for the airport.
TEST_F(Threads, AConversionErrorInTheMiddleOfATrafficFileStopsThereAtEveryThreadCount) {
  replace_traffic_period(1, kTrafficPeriods / 2, " 1 2 3 x");
  const Outputs one = same_at_every_thread_count();
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, "input conversion error, unit 1, file " + traffic_file_name(codes[1]) + "\n");
  EXPECT_EQ(one.out, "processing airport " + codes[0] + "\r\nprocessing airport " + codes[1] + "\r\n");
  EXPECT_EQ(lines(one.periods), kTrafficPeriods + kTrafficPeriods / 2 - 1u);
  EXPECT_EQ(lines(one.summaries), 1u);
}

// Negative counts and no positive one: no category is active, and the solver's terminal message
// for N = 0 stops the run after the period's console lines, without its trace record or line.
TEST_F(Threads, ATerminalErrorStopsAfterItsMessageAtEveryThreadCount) {
  replace_traffic_period(1, kTrafficPeriods / 2, "-3-2");
  const Outputs one = same_at_every_thread_count();
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, "");
  const std::string processing = "processing airport " + codes[0] + "\r\nprocessing airport " + codes[1] + "\r\n";
  EXPECT_EQ(one.out, processing +
                         "\r\n"
                         " *** TERMINAL ERROR 1 from DNEQNF.  The argument N = 0.  The number of\r\n"
                         " ***          equations to be solved and the number of unknowns must be at \r\n"
                         " ***          least equal to 1.\r\n");
  EXPECT_EQ(lines(one.periods), kTrafficPeriods + kTrafficPeriods / 2 - 1u);
  EXPECT_EQ(lines(one.summaries), 1u);

  // The trace holds exactly what the periods before it wrote: the run that ends with a short
  // file right before the failing period writes the same trace.
  const std::string file = traffic_file_name(codes[1]);
  std::string text = read_file(file);
  std::size_t at = text.find("-3-2");
  ASSERT_NE(at, std::string::npos);
  write_file(file, text.substr(0, text.rfind('\n', at) + 1));
  const Outputs cut = run({"RWYTOLL_THREADS=2"});
  EXPECT_EQ(cut.err, "end-of-file during read, unit 1, file " + file + "\n");
  EXPECT_EQ(cut.trace, one.trace);
  EXPECT_EQ(cut.periods, one.periods);
}

TEST_F(Threads, AnInvalidThreadCountIsRefusedBeforeAnyFileIsTouched) {
  for (const char* bad : {"0", "-1", "x", "2x", " 2", "1025", "99999999999999999999", ""}) {
    const Outputs r = run({std::string("RWYTOLL_THREADS=") + bad});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_EQ(r.err, std::string("RWYTOLL_THREADS must be a whole number from 1 to 1024 (the threads that "
                                 "compute periods; unset for all cores), not '") +
                         bad + "'\n");
    EXPECT_FALSE(file_exists("opt15c.tmp")) << bad;
  }
}

// A task that a batch system binds to some CPUs runs as many threads as it was given, not one per
// core of the machine.
TEST(Cores, AreTheCpusThisProcessIsBoundTo) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int bound = available_cores();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(bound, 1);
  EXPECT_EQ(available_cores(), CPU_COUNT(&all));
}

}  // namespace
