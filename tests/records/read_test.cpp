#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "records/channels.h"
#include "records/fields.h"

namespace {

struct IntCase {
  const char* layout;
  const char* record;
  bool ok;
  int value;
};

TEST(ReadFields, WholeNumbers) {
  const IntCase cases[] = {
      // clang-format off
      {"(I3)", "  7", true, 7},     {"(I3)", "7  ", true, 7},   {"(I3)", "   ", true, 0},
      {"(I3)", "1 2", true, 12},    {"(I3)", " 1 ", true, 1},   {"(I3)", "", true, 0},
      {"(I3)", "-12", true, -12},   {"(I3)", "+ 5", true, 5},   {"(I3)", "- 0", true, 0},
      {"(I3)", "9", true, 9},       {"(I3)", "1234", true, 123},
      {"(I10)", "2147483647", true, 2147483647},
      {"(I11)", "-2147483648", true, INT32_MIN},
      {"(I10)", "2147483648", false, 0},
      {"(I3)", "1a", false, 0},     {"(I3)", "--1", false, 0},  {"(I3)", "1-2", false, 0},
      {"(I3)", " - ", false, 0},    {"(I3)", "1.0", false, 0},  {"(I3)", "1E2", false, 0},
      {"(I3)", "\t1", false, 0},
  };
  // clang-format on
  for (const IntCase& c : cases) {
    int v = -999;
    bool ok = read_fields(c.record, make_layout(c.layout), {v});
    EXPECT_EQ(ok, c.ok) << c.layout << " '" << c.record << "'";
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.layout << " '" << c.record << "'";
    }
  }
}

struct RealCase {
  const char* layout;
  const char* record;
  bool ok;
  double value;
};

TEST(ReadFields, NumbersWithImpliedDecimalsPointsAndExponents) {
  const RealCase cases[] = {
      // clang-format off
      {"(F2.1)", "15", true, 1.5},        {"(F2.1)", "1.", true, 1.0},
      {"(F2.1)", "-5", true, -0.5},       {"(F2.1)", "5.", true, 5.0},
      {"(F2.1)", "  ", true, 0.0},        {"(F2.1)", ".5", true, 0.5},
      {"(F2.1)", "5", true, 0.5},         {"(F7.0)", "     42", true, 42.0},
      {"(F7.0)", "  12.50", true, 12.5},  {"(F7.2)", "  1250 ", true, 12.5},
      {"(F7.2)", "1 2 5 0", true, 12.5},  {"(F7.0)", "1 . 5 e 3", false, 0},  // column 7 ends it after the 'e'
      {"(F9.0)", "1 . 5 e 3", true, 1500.0},
      {"(F10.0)", "1.5E3", true, 1500.0}, {"(F10.0)", "1.5D3", true, 1500.0},
      {"(F10.0)", "1.5Q3", true, 1500.0}, {"(F10.0)", "1.5e3", true, 1500.0},
      {"(F10.0)", "1.5d3", true, 1500.0}, {"(F10.0)", "1.5q3", true, 1500.0},
      {"(F10.0)", "1.5+3", true, 1500.0}, {"(F10.0)", "1.5-3", true, 0.0015},
      {"(F10.0)", "1.5E+3", true, 1500.0},{"(F10.0)", "1.5E-3", true, 0.0015},
      {"(F10.0)", "-.25E1", true, -2.5},  {"(F4.1)", "15E1", true, 15.0},  // d applies before the exponent
      {"(F4.1)", "15+1", true, 15.0},     {"(F10.3)", "12345", true, 12.345},
      {"(F10.3)", "000012345", true, 12.345},
      {"(F10.0)", "0.1", true, 0.1},      {"(F2.0)", "12", true, 12.0},
      {"(F2.0)", " 7", true, 7.0},        {"(F2.0)", "7 ", true, 7.0},
      {"(F10.0)", "1.5E", false, 0},      {"(F10.0)", "1.5+", false, 0},
      {"(F10.0)", "E3", false, 0},        {"(F10.0)", ".", false, 0},
      {"(F10.0)", "+", false, 0},         {"(F10.0)", "-E3", false, 0},
      {"(F10.0)", "1..5", false, 0},      {"(F10.0)", "1.5E3.0", false, 0},
      {"(F10.0)", "1.5E3E1", false, 0},   {"(F10.0)", "1.5++3", false, 0},
      {"(F10.0)", "NaN", false, 0},       {"(F10.0)", "Inf", false, 0},
      {"(F10.0)", "abc", false, 0},       {"(F10.0)", "1/2", false, 0},
      {"(F10.0)", "+-5", false, 0},       {"(F10.0)", "1.5F3", false, 0},
  };
  // clang-format on
  for (const RealCase& c : cases) {
    double v = -999;
    bool ok = read_fields(c.record, make_layout(c.layout), {v});
    EXPECT_EQ(ok, c.ok) << c.layout << " '" << c.record << "'";
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.layout << " '" << c.record << "'";
    }
  }
}

// Decimal input must give the double nearest to the exact decimal value, including the cases
// where one multiplication or division by a power of ten would not.
TEST(ReadFields, ConversionIsExact) {
  struct Exact {
    const char* text;
    std::uint64_t bits;
  };
  const Exact cases[] = {
      {"0.1", 0x3FB999999999999Aull},
      {"0.30000000000000004", 0x3FD3333333333334ull},
      {"9007199254740993", 0x4340000000000000ull},  // halfway: ties to even
      {"9007199254740995", 0x4340000000000002ull},
      {"1.7976931348623157E308", 0x7FEFFFFFFFFFFFFFull},
      {"2.2250738585072014E-308", 0x0010000000000000ull},
      {"4.9E-324", 0x0000000000000001ull},
      {"1E400", 0x7FF0000000000000ull},
      {"-1E400", 0xFFF0000000000000ull},
      {"1E-400", 0x0000000000000000ull},
      {"-0", 0x8000000000000000ull},
      {"-0.0E5", 0x8000000000000000ull},
      {"123456789012345678", 0x437B69B4BA630F35ull},
      {"0.000000000000000000000000000001", 0x39B4484BFEEBC2A0ull},  // 1e-30
      {"1E23", 0x44B52D02C7E14AF6ull},
      {"8.5E-1", 0x3FEB333333333333ull},
  };
  const Layout l = make_layout("(F40.0)");
  for (const Exact& c : cases) {
    double v = 0;
    ASSERT_TRUE(read_fields(c.text, l, {v})) << c.text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v), c.bits) << c.text << " read " << v;
  }
}

TEST(ReadFields, RecordRules) {
  // A comma ends the field early; the next field starts after it.
  int a = 0, b = 0;
  ASSERT_TRUE(read_fields("12,34", make_layout("(I3,I2)"), {a, b}));
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 34);
  double x = -1, y = -1, z = -1;
  ASSERT_TRUE(read_fields("1,,2.5", make_layout("(F5.1,F5.1,F5.1)"), {x, y, z}));
  EXPECT_EQ(x, 0.1);  // the implied decimal applies to the shortened field
  EXPECT_EQ(y, 0.0);  // the empty field between the commas
  EXPECT_EQ(z, 2.5);

  // nX skips whatever the columns hold; A takes its columns unchanged; short records read blanks.
  std::string code;
  int cap = -1;
  const Layout rw = make_layout("(A3,5X,I5)");
  ASSERT_TRUE(read_fields("ABCxx,xx  123", rw, {code, cap}));
  EXPECT_EQ(code, "ABC");
  EXPECT_EQ(cap, 123);
  ASSERT_TRUE(read_fields("A", rw, {code, cap}));
  EXPECT_EQ(code, "A  ");
  EXPECT_EQ(cap, 0);
  ASSERT_TRUE(read_fields("a,c", rw, {code}));
  EXPECT_EQ(code, "a,c");  // a comma in a text field is a character

  // The read ends when its targets are filled: the columns after them are never looked at.
  const Layout traffic = make_layout("(I2,1X,I2,1X,I2,1X,I1,1X,24(2F2.0))");
  std::array<int, 4> stamp{};
  std::array<double, 24> traf{};
  std::string rec = "01 02 13 3 ";
  for (int j = 1; j <= 23; ++j) rec += (j < 10 ? "0" : "") + std::to_string(j);
  rec += " 4" + std::string("zzzzzz");
  ASSERT_TRUE(read_fields(rec, traffic, {stamp, traf}));
  EXPECT_EQ(stamp, (std::array<int, 4>{1, 2, 13, 3}));
  for (int j = 1; j <= 23; ++j) EXPECT_EQ(traf[j - 1], j);
  EXPECT_EQ(traf[23], 4.0);

  // A failing field leaves the targets before it filled.
  int s1 = 0, s2 = 0;
  EXPECT_FALSE(read_fields("12 x4", make_layout("(I2,1X,I2)"), {s1, s2}));
  EXPECT_EQ(s1, 12);
}

TEST(ReadFields, AFailingFieldIsNamedByItsColumns) {
  struct Case {
    const char* layout;
    const char* record;
    int first, last;
  };
  const Case cases[] = {
      // clang-format off
      {"(I2,1X,I2)", "12 x4", 4, 5},
      {"(A3,5X,I5)", "ABC     12x", 9, 13},   // the field's full width, also past the record's end
      {"(3X,2F6.0)", "abc     1.5  1.5.", 10, 15},
      {"(I3,I3,I3)", "1,2x,3", 3, 4},         // after a comma the columns move; the text before a comma
      {"(I3,I3)", "12,+-", 4, 6},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::array<double, 2> v{};
    std::array<int, 3> n{};
    std::string code;
    Columns bad{-1, -1};
    const Layout layout = make_layout(c.layout);
    // clang-format off
    bool ok = layout.items[0].kind == LayoutItem::A ? read_fields(c.record, layout, {code, n[0]}, &bad)
              : layout.items[0].kind == LayoutItem::X ? read_fields(c.record, layout, {v}, &bad)
                                                      : read_fields(c.record, layout, {std::span<int>(n.data(), layout.fields)}, &bad);
    // clang-format on
    EXPECT_FALSE(ok) << c.record;
    EXPECT_EQ(bad.first, c.first) << c.record;
    EXPECT_EQ(bad.last, c.last) << c.record;
  }
  Columns untouched{-1, -1};
  int a = 0;
  EXPECT_TRUE(read_fields(" 7", make_layout("(I2)"), {a}, &untouched));
  EXPECT_EQ(untouched.first, -1);
}

TEST(ReadInternal, ConversionErrorNamesTheInMemoryFile) {
  double e = 0;
  int i1 = 0, i2 = 0;
  IoStatus st = read_internal("1a 1 74 ", make_layout("(F2.1,2I3)"), {e, i1, i2});
  EXPECT_EQ(st.code, IoCode::conversion_error);
  EXPECT_EQ(diagnostic(st), "input conversion error, unit -1, file Internal Formatted Read");
}

}  // namespace
