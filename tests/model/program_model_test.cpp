// The pricing model end to end: the built program on tiny hand-made inputs, checked field by field.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "../support/fixture.h"
#include "../support/inputs.h"
#include "input/builtin.h"
#include "input/sizes.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "record without CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The number in columns first..last (1-based) of a line.
double field(const std::string& line, int first, int last) {
  return std::stod(line.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1)));
}

// Counts for the given categories (1-based) in the 48 columns of a period record.
std::string counts(const std::map<int, int>& by_category) {
  std::string s(48, ' ');
  for (auto [c, n] : by_category) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%2d", n);
    s.replace(static_cast<std::size_t>(2 * (c - 1)), 2, buf);
  }
  return s;
}

// The tables with airport 1's delay coefficient set to `alpha`.
void write_tables_with_alpha(const std::string& alpha) {
  write_tables();
  std::vector<std::string> alphas = alpha_records(airport_codes());
  alphas[0] = airport_code(1) + alpha;
  write_records("alphabyapt.dat", alphas);
}

}  // namespace

// One category and no delay (ALFAPT = 0): the optimum, the toll and the equilibrium have closed
// forms. With ELAST = -2, cost c = CBASE + CDEL per flight and charge h, the demand scale is
// A = n (c + h)^2; both the optimum and the equilibrium are x* = A / c^2, the uniform toll is 0,
// and the welfare gain at the optimum is n h^2 / c.
TEST(ProgramModel, OneCategoryWithoutDelayMatchesTheClosedForms) {
  TempDir dir;
  write_tables_with_alpha("   0.00");
  const int n = 15;
  write_traffic(airport_code(1), NPERIOD, {{3, counts({{1, n}})}, {7, counts({{1, n}})}});
  ProgramResult r = run_program(rwytoll_path(), {"20", "1", "1"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "processing airport QAA\r\n");

  // Airport 1, category 1 is group 2 of the fixture: stage 201, size 29, passengers 21, time 50;
  // business share 0.155.
  const double s = 29, TBASE = 50 - 1;
  const double H = std::pow(s, double(0.649292f)) * std::exp(CATEXP[2] + double(4.928409f)) + 0.155 * 21 + CATADD[1];
  const double CBASE = H * TBASE / 60, CDEL = CBASE / TBASE, c = CBASE + CDEL;
  const double h = SIZFAC[0] * s;
  const double xstar = n * (c + h) * (c + h) / (c * c);
  const double gain = n * h * h / c;

  std::vector<std::string> periods = lines_of(read_file("opt20c.tmp"));
  ASSERT_EQ(periods.size(), 2u);
  for (const std::string& line : periods) {
    ASSERT_EQ(line.size(), 552u);
    EXPECT_EQ(line.substr(0, 3), "QAA");
    EXPECT_EQ(line.substr(14, 6), "   15.");                 // TRAFSUM
    EXPECT_NEAR(field(line, 21, 26), xstar, 0.51);           // QOPT1
    EXPECT_EQ(line.substr(26, 6), "    0.");                 // UTOLL
    EXPECT_NEAR(field(line, 33, 42), gain, 0.51);            // gain of the first optimum
    EXPECT_NEAR(field(line, 43, 52), gain, 0.51);            // gain of the equilibrium
    EXPECT_EQ(line.substr(52, 20), "        0.        0.");  // uniform toll revenue, XREV
    EXPECT_NEAR(field(line, 73, 82), CBASE, 0.5);            // CBASE(1)
    EXPECT_NEAR(field(line, 313, 322), CDEL, 0.5);           // CDEL(1)
  }
  EXPECT_EQ(periods[0].substr(3, 11), "  1  1  0 3");
  EXPECT_EQ(periods[1].substr(3, 11), "  1  1  1 3");

  std::vector<std::string> summary = lines_of(read_file("opt20c.tmpp"));
  ASSERT_EQ(summary.size(), 1u);
  const std::string& sum = summary[0];
  ASSERT_EQ(sum.size(), 520u);
  EXPECT_EQ(sum.substr(80, 14), "   1.00   1.00");     // mean delay factors
  EXPECT_EQ(sum.substr(94, 10), "       30.");         // total observed count
  EXPECT_NEAR(field(sum, 105, 114), 2 * xstar, 0.51);  // total traffic of the first optima
  EXPECT_EQ(sum.substr(124, 12), " 1.000 1.000");      // largest share, concentration
  EXPECT_EQ(sum.substr(136, 8), "     30.");           // CNTSUM(1)

  // One active category: every trace record is CBASE(1) and CDEL(1) in 20 columns.
  std::vector<std::string> trace = lines_of(read_file("fcvc.tmp"));
  ASSERT_FALSE(trace.empty());
  for (const std::string& t : trace) {
    ASSERT_EQ(t.size(), 20u);
    EXPECT_NEAR(field(t, 1, 10), CBASE, 0.5);
    EXPECT_NEAR(field(t, 11, 20), CDEL, 0.5);
  }
}

// Trace records have two numbers per active category, 30 to a line: 3 categories make one line of
// 60 columns, 16 make a line of 300 columns and one of 20.
TEST(ProgramModel, TraceRecordsFollowTheActiveCategories) {
  TempDir dir;
  write_tables();
  std::map<int, int> sixteen;
  for (int c = 1; c <= 16; ++c) sixteen[c] = 1 + c % 4;
  write_traffic(airport_code(2), NPERIOD, {{10, counts({{2, 3}, {5, 1}, {9, 2}})}});
  write_traffic(airport_code(3), NPERIOD, {{10, counts(sixteen)}});
  ASSERT_EQ(run_program(rwytoll_path(), {"15", "2", "2"}, dir.path).status, 0);
  std::vector<std::string> three = lines_of(read_file("fcvc.tmp"));
  ASSERT_FALSE(three.empty());
  for (const std::string& t : three) EXPECT_EQ(t.size(), 60u);
  // The pairs are those of categories 2, 5 and 9, as on the period line.
  const std::string line = lines_of(read_file("opt15c.tmp")).at(0);
  for (int k = 0; k < 3; ++k) {
    const int c = std::vector<int>{2, 5, 9}[k];
    EXPECT_EQ(three[0].substr(20 * k, 10), line.substr(62 + 10 * c, 10));
    EXPECT_EQ(three[0].substr(20 * k + 10, 10), line.substr(302 + 10 * c, 10));
  }

  write_file("fcvc.tmp", "");
  ASSERT_EQ(run_program(rwytoll_path(), {"15", "3", "3"}, dir.path).status, 0);
  std::vector<std::string> sixteen_lines = lines_of(read_file("fcvc.tmp"));
  ASSERT_GE(sixteen_lines.size(), 2u);
  ASSERT_EQ(sixteen_lines.size() % 2, 0u);
  for (std::size_t i = 0; i < sixteen_lines.size(); ++i) EXPECT_EQ(sixteen_lines[i].size(), i % 2 == 0 ? 300u : 20u);
}

// An airport without traffic still gets its summary line: zero sums, a largest share of 0 and
// the three quotients of zero sums not a number.
TEST(ProgramModel, AirportWithoutTrafficGetsNotANumberQuotients) {
  TempDir dir;
  write_tables();
  write_traffic(airport_code(4), NPERIOD, {{5, counts({{3, 5}, {4, -5}})}});  // sums to 0
  ASSERT_EQ(run_program(rwytoll_path(), {"15", "4", "4"}, dir.path).status, 0);
  EXPECT_EQ(read_file("opt15c.tmp"), "");
  EXPECT_EQ(read_file("fcvc.tmp"), "");
  std::vector<std::string> summary = lines_of(read_file("opt15c.tmpp"));
  ASSERT_EQ(summary.size(), 1u);
  const std::string& s = summary[0];
  std::string zeros;
  for (int f = 0; f < 7; ++f) zeros += "       0.00";
  EXPECT_EQ(s.substr(0, 80), "QAD" + zeros);
  EXPECT_EQ(s.substr(80, 14), " NaN    NaN   ");
  EXPECT_EQ(s.substr(94, 30), "        0.        0.        0.");
  EXPECT_EQ(s.substr(124, 12), " 0.000 NaN  ");
  for (int f = 0; f < 48; ++f) EXPECT_EQ(s.substr(136 + 8 * f, 8), "      0.");
}

// A period with negative counts and none positive has no active category: the solver's argument
// error is terminal. The run stops there with the message on the console, after the lines of the
// earlier periods, without the period's line and without the airport's summary.
TEST(ProgramModel, NegativeCountsStopTheRunInTheSolver) {
  TempDir dir;
  write_tables();
  write_traffic(airport_code(1), NPERIOD,
                {{2, counts({{1, 4}, {3, 2}})}, {9, counts({{1, -3}, {2, -2}})}, {20, counts({{1, 1}})}});
  ProgramResult r = run_program(rwytoll_path(), {"15", "1", "2"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "processing airport QAA\r\n"
            "\r\n"
            " *** TERMINAL ERROR 1 from DNEQNF.  The argument N = 0.  The number of\r\n"
            " ***          equations to be solved and the number of unknowns must be at \r\n"
            " ***          least equal to 1.\r\n");
  std::vector<std::string> periods = lines_of(read_file("opt15c.tmp"));
  ASSERT_EQ(periods.size(), 1u);
  EXPECT_EQ(periods[0].substr(0, 14), "QAA  1  1  0 2");
  EXPECT_EQ(read_file("opt15c.tmpp"), "");
  EXPECT_FALSE(lines_of(read_file("fcvc.tmp")).empty());  // the solve of the first period
}
