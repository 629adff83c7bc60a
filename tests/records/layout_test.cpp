/*
 * Checks how layout text is parsed into a flat list of items, with repeats and groups written out,
 * and which text is refused. The tests compare the items, the number of fields that take a value,
 * and the index of the item where the last top-level group starts.
 */
#include "records/layout.h"

#include <gtest/gtest.h>

namespace {

std::string kinds(const Layout& l) {
  std::string s;
  for (const LayoutItem& it : l.items) {
    // Indexes the letters by the kind's value, so they must stay in the order of the enumeration.
    s += "AIFXT"[it.kind];
    s += std::to_string(it.width);
    if (it.kind == LayoutItem::F) s += "." + std::to_string(it.decimals);
    s += ' ';
  }
  return s;
}

TEST(Layout, ExpandsRepeatsAndGroups) {
  Layout l = make_layout("(A3,5X,I5)");
  EXPECT_EQ(kinds(l), "A3 X5 I5 ");
  EXPECT_EQ(l.fields, 2u);
  EXPECT_EQ(l.restart, 0u);

  l = make_layout("(I2,1X,I2,1X,I2,1X,I1,1X,24(2F2.0))");
  // Eight items precede the group, which adds 24 times 2; the four skips are items but not fields,
  // hence 52.
  EXPECT_EQ(l.items.size(), 8u + 48u);
  EXPECT_EQ(l.fields, 52u);
  EXPECT_EQ(l.restart, 8u);  // the top-level group

  l = make_layout("(3X,25(4F6.0,2X))");
  EXPECT_EQ(l.items.size(), 1u + 25u * 5u);
  EXPECT_EQ(l.fields, 100u);
  EXPECT_EQ(kinds(l).substr(0, 30), "X3 F6.0 F6.0 F6.0 F6.0 X2 F6.0");

  l = make_layout("(A3,3I3,I2,3F6.0,4F10.0,48F10.0)");
  EXPECT_EQ(l.fields, 60u);
  EXPECT_EQ(l.restart, 0u);  // repeated fields are not groups

  l = make_layout("(I1,2(I1,3(I2)),I3)");
  EXPECT_EQ(kinds(l), "I1 I1 I2 I2 I2 I1 I2 I2 I2 I3 ");
  EXPECT_EQ(l.restart, 1u);  // the last top-level group, not the inner one
}

TEST(Layout, TextItems) {
  Layout l = make_layout("(\"processing airport \",A3)");
  ASSERT_EQ(l.items.size(), 2u);
  EXPECT_EQ(l.text_of(l.items[0]), "processing airport ");
  l = make_layout("('it''s',\"a\"\"b\", a2 , x)");
  EXPECT_EQ(l.text_of(l.items[0]), "it's");
  EXPECT_EQ(l.text_of(l.items[1]), "a\"b");
  // Widths count characters after doubled quotes are joined.
  EXPECT_EQ(kinds(l), "T4 T3 A2 X1 ");
  EXPECT_EQ(make_layout("(2(\"ab\"))").items.size(), 2u);  // a layout of texts alone is fine
}

TEST(Layout, RejectsMalformedText) {
  // A final group without fields is refused once the layout has a field elsewhere.
  for (const char* bad : {"", "A3", "(A3", "(A3,)", "(F6)", "(F6.)", "(I0)", "(0I3)", "(A3,Z2)", "(\"open)", "(I3) x",
                          "(I2,2(\"x\"))", "(F101.0)", "(F10.41)", "(3())"}) {
    Layout l;
    std::string why;
    EXPECT_FALSE(parse_layout(bad, &l, &why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

}  // namespace
