/*
 * Checks the exact text that real, whole-number and text fields produce, first one field at a time
 * and then in whole records built from a layout string. The field writers append to the string
 * they are given, so a case either starts with an empty one or expects the fields side by side.
 * Record cases go through one helper that turns the layout text into a layout and writes the
 * values to it in order. Comparisons include blanks, asterisks and line ends.
 */
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "records/fields.h"

namespace {

std::string format(const char* layout, std::initializer_list<Value> values) {
  std::string out;
  format_record(out, make_layout(layout), values);
  return out;
}

struct RealOut {
  int w, d;
  double v;
  const char* expected;
};

TEST(WriteFields, RealNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const RealOut cases[] = {
      {4, 0, 12.7, " 13."},
      {10, 0, 12.7, "       13."},
      {4, 0, 999.6, "****"},
      {10, 0, 0.0, "        0."},
      {10, 0, -0.3, "        0."},
      {10, 0, -0.0, "        0."},
      {5, 2, 0.5, " 0.50"},
      {4, 2, 0.5, "0.50"},
      {3, 2, 0.5, ".50"},
      {4, 2, -0.5, "-.50"},
      {5, 2, -0.5, "-0.50"},
      {2, 2, 0.5, "**"},
      {6, 3, -0.0004, " 0.000"},
      {6, 3, -0.0005, "-0.001"},
      {3, 0, -1.0, "-1."},
      {2, 0, -1.0, "**"},
      {10, 0, 1e10, "**********"},
      {11, 0, -9999999999.4, "***********"},
      {12, 0, -9999999999.4, "-9999999999."},
      // Rounding is of the exact binary value: 2.675 is stored as 2.67499999999999982...
      {5, 2, 2.675, " 2.67"},
      {5, 2, 1.005, " 1.00"},
      {5, 2, 1.015, " 1.01"},
      {4, 2, 0.045, "0.04"},
      {8, 1, 0.25, "     0.2"},
      {8, 1, 0.35, "     0.3"},
      {8, 0, 2.5, "      2."},
      {8, 0, 3.5, "      4."},  // exact halves go to even
      {11, 2, 123456.789, "  123456.79"},
      {6, 3, 0.0015, " 0.002"},
      {30, 0, 1e22, "      10000000000000000000000."},
      {8, 0, 1e22, "********"},
      {40, 0, 1e23, "                99999999999999991611392."},
      {7, 2, 1e300, "*******"},
      {10, 4, 5e-324, "    0.0000"},
      {10, 0, nan, " NaN      "},
      {4, 0, nan, " NaN"},
      {3, 0, nan, "***"},
      {10, 0, inf, " Infinity "},
      {9, 2, inf, " Infinity"},
      {8, 2, inf, "********"},
      {10, 0, -inf, " -Infinity"},
      {9, 0, -inf, "*********"},
      {11, 2, -inf, " -Infinity "},
  };
  for (const RealOut& c : cases) {
    std::string out;
    write_real_field(out, c.w, c.d, c.v);
    EXPECT_EQ(out, c.expected) << "F" << c.w << "." << c.d << " of " << c.v;
  }
}

// Fields without decimals take a shortcut for values below 2^53; it must agree with the exact
// decimal conversion everywhere, halves included.
TEST(WriteFields, IntegerRoundingAgreesWithExactDecimalConversion) {
  std::mt19937_64 gen(12345);
  // The exponent is drawn evenly, so small and large magnitudes are equally frequent, and 10^17
  // lies well above 2^53, which puts values on both sides of the shortcut's limit.
  std::uniform_real_distribution<double> mag(-3.0, 17.0);
  for (int i = 0; i < 200000; ++i) {
    double v = std::pow(10.0, mag(gen)) * ((gen() & 1) ? -1 : 1);
    if (i % 4 == 1) v = std::floor(v) + 0.5;  // exact halves
    // The nearest double to the half on the side of zero, which must not be rounded as if it were
    // the half itself.
    if (i % 4 == 2) v = std::nextafter(std::floor(v) + 0.5, 0.0);
    char buf[400];
    auto end = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, 0).ptr;
    std::string digits(buf, end);
    // With precision 0 to_chars writes no point, so it is added here. The sign is left out when
    // the digits round to 0.
    std::string expect = (std::signbit(v) && digits != "0" ? "-" : "") + digits + ".";
    // Below 10^17 the digits, sign and point take at most 20 characters, so the unsigned
    // subtraction cannot wrap.
    expect = std::string(25 - expect.size(), ' ') + expect;
    std::string out;
    write_real_field(out, 25, 0, v);
    ASSERT_EQ(out, expect) << v;
  }
}

TEST(WriteFields, WholeNumbersAndTexts) {
  struct IntOut {
    int w, v;
    const char* expected;
  };
  const IntOut ints[] = {{3, 7, "  7"},
                         {3, -7, " -7"},
                         {3, 999, "999"},
                         {3, 1000, "***"},
                         {3, -100, "***"},
                         {2, -9, "-9"},
                         {1, 0, "0"},
                         {11, INT_MIN, "-2147483648"},
                         {10, INT_MIN, "**********"}};
  for (const IntOut& c : ints) {
    std::string out;
    write_int_field(out, c.w, c.v);
    EXPECT_EQ(out, c.expected) << "I" << c.w << " of " << c.v;
  }
  std::string out;
  write_text_field(out, 3, "ABC");
  write_text_field(out, 5, "AB");
  write_text_field(out, 2, "XYZ");
  // Text shorter than its field is set to the right, AB in five columns getting three blanks
  // before it; longer text keeps its first characters.
  EXPECT_EQ(out, "ABC   ABXY");
}

TEST(WriteRecord, EndsEveryRecordWithCrLfAndCutsBeforeTheFirstFieldWithoutValue) {
  EXPECT_EQ(format("(\"processing airport \",A3)", {"ABC"}), "processing airport ABC\r\n");
  EXPECT_EQ(format("(\"processing airport \",A3)", {}), "processing airport \r\n");
  EXPECT_EQ(format("(A3,3I3,I2)", {"ABC", 1, 2}), "ABC  1  2\r\n");
  EXPECT_EQ(format("(A3,5X,I5)", {"ABC"}), "ABC     \r\n");  // blanks before the empty field stay
  // Both values are used up, yet the closing text is still written, because no field lacking a
  // value comes before it.
  EXPECT_EQ(format("(I3,\" x\",F5.1,\" y\")", {1, 2.0}), "  1 x  2.0 y\r\n");
  EXPECT_EQ(format("(I3)", {}), "\r\n");
  // Asterisks do not stop the write.
  EXPECT_EQ(format("(F4.0,I2,F4.0)", {999.6, 123, 1.0}), "******  1.\r\n");
}

TEST(WriteRecord, ReusesTheLayoutWhenValuesRemain) {
  std::array<double, 48> v{};
  for (int i = 0; i < 48; ++i) v[i] = i + 1;
  std::string two = format("(30F10.0)", {v});
  // 48 values in 30 fields of ten columns make a record of 300 characters and one of 180, each
  // followed by CR LF; the second therefore starts at offset 302.
  ASSERT_EQ(two.size(), 300u + 2 + 180 + 2);
  EXPECT_EQ(two.substr(0, 20), "        1.        2.");
  EXPECT_EQ(two.substr(290, 14), "       30.\r\n  ");
  EXPECT_EQ(two.substr(302, 10), "       31.");
  EXPECT_EQ(two.substr(302 + 170), "       48.\r\n");

  std::array<double, 4> four{1, 2, 3, 4};
  EXPECT_EQ(format("(30F10.0)", {four}).size(), 40u + 2);
  std::array<double, 30> thirty{};
  EXPECT_EQ(format("(30F10.0)", {thirty}).size(), 300u + 2);  // no empty second record

  // From the last top-level group, with its repeat count; texts in it are written again.
  std::array<int, 8> n{1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(format("(\"h\",I2,2(\"|\",I1,I1))", {std::span<const int>(n.data(), 7)}),
            "h 1|23|45\r\n|67|\r\n");  // the text before the field without value stays
  EXPECT_EQ(format("(\"h\",I2,2(\"|\",I1,I1))", {std::span<const int>(n.data(), 8)}), "h 1|23|45\r\n|67|8\r\n");
  // The first pass takes seven values: 1, then 2 and 3, then 4 to 6 in two columns each, then 7.
  // The eighth goes back to 3(I2), not to the start of the layout, hence the blank before the 8.
  EXPECT_EQ(format("(I1,2(I1),3(I2),I1)", {n}), "123 4 5 67\r\n 8\r\n");
  // One pass takes 1 + 2 * (1 + 3) = 9 values, the eight of the array and the scalar 9, so the
  // final 0 opens a second record.
  EXPECT_EQ(format("(I1,2(I1,3(I1)))", {n, 9, 0}), "123456789\r\n0\r\n");
  // Scalars, texts and arrays mix in one write.
  std::array<double, 2> pair{0.5, -2.25};
  EXPECT_EQ(format("(A3,I3,2F6.2)", {"XYZ", 7, pair}), "XYZ  7  0.50 -2.25\r\n");
}

}  // namespace
