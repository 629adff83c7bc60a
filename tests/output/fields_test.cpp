// The output tables give exactly the layouts of the results files: the same fields, widths and
// decimals as the layouts the files are defined by, and the line widths 552 and 520.
#include <gtest/gtest.h>

#include "model/period.h"
#include "output/fields.h"
#include "output/run_files.h"
#include "records/layout.h"

namespace {

TEST(OutputFields, TablesGiveTheLayoutsOfTheFiles) {
  struct Case {
    const LineTable* table;
    const char* layout;
    std::size_t width, fields;
  };
  const Case cases[] = {
      {&period_line_table(), "(A3,3I3,I2,3F6.0,4F10.0,48F10.0)", 552, 60},
      {&summary_line_table(), "(A3,7F11.2,2F7.2,3F10.0,2F6.3,48F8.0)", 520, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const Layout want = make_layout(c.layout);
    const Layout& got = line_layout(*c.table);
    ASSERT_EQ(got.items.size(), want.items.size());
    for (std::size_t k = 0; k < want.items.size(); ++k) {
      EXPECT_EQ(got.items[k].kind, want.items[k].kind) << k;
      EXPECT_EQ(got.items[k].width, want.items[k].width) << k;
      EXPECT_EQ(got.items[k].decimals, want.items[k].decimals) << k;
    }
    EXPECT_EQ(got.restart, want.restart);
    EXPECT_EQ(line_width(*c.table), c.width);
    EXPECT_EQ(line_columns(*c.table).size(), c.fields);
  }
  EXPECT_EQ(layout_text(period_line_table()),
            "(A3,I3,I3,I3,I2,F6.0,F6.0,F6.0,F10.0,F10.0,F10.0,F10.0,24F10.0,24F10.0)");
  EXPECT_EQ(column_index(period_line_table(), "cdel_24"), 59);
  EXPECT_EQ(line_columns(summary_line_table())[column_index(summary_line_table(), "count_01")].start, 136u);
  EXPECT_EQ(column_index(summary_line_table(), "nothing"), -1);
  // The summary line is the code and the model's summary figures, one field each.
  EXPECT_EQ(line_columns(summary_line_table()).size(), 1u + NSUMMARY);
}

TEST(OutputFiles, RunFilesKeepTheBlanksOfTheRunCharacters) {
  const RunFiles f = run_files("5 ");
  EXPECT_EQ(f.period, "opt5 c.tmp");
  EXPECT_EQ(f.summary, "opt5 c.tmpp");
  EXPECT_EQ(f.trace, "fcvc.tmp");
  std::string ee;
  EXPECT_TRUE(run_of_summary_file("opt5 c.tmpp", &ee));
  EXPECT_EQ(ee, "5 ");
  for (const char* other : {"opt15c.tmp", "opt15d.tmpp", "xpt15c.tmpp", "opt150c.tmpp", "opt1c.tmpp"})
    EXPECT_FALSE(run_of_summary_file(other, &ee)) << other;
}

}  // namespace
