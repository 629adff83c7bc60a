// doc/output-files.md describes the columns of the two results lines as the field tables define
// them: the same fields in the same order, with their columns, names and forms, and each meaning
// beginning with the field's heading, so that the document, the CSV and the report agree.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/fields.h"

namespace {

// The cells of the table rows that follow the line `marker` in `text`, header and rule left out.
std::vector<std::vector<std::string>> rows_after(const std::string& text, const std::string& marker) {
  std::vector<std::vector<std::string>> rows;
  std::size_t at = text.find(marker + "\n");
  if (at == std::string::npos) return rows;
  std::istringstream in(text.substr(at + marker.size() + 1));
  std::string line;
  for (int k = 0; std::getline(in, line) && line.starts_with("|"); ++k) {
    if (k < 2) continue;  // the header and the rule
    std::vector<std::string> cells;
    std::size_t from = 1;
    for (std::size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1) {
      std::string cell = line.substr(from, bar - from);
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
    }
    rows.push_back(cells);
  }
  return rows;
}

// The first three cells a field's row must have: columns, name and form.
std::vector<std::string> expected_cells(const OutputField& f, std::size_t start) {
  const std::size_t end = start + static_cast<std::size_t>(f.width * f.count);
  std::string name = "`" + std::string(f.name) + "`";
  if (f.count > 1) name = "`" + std::string(f.name) + "_01` .. `" + f.name + "_" + std::to_string(f.count) + "`";
  std::string form = (f.count > 1 ? std::to_string(f.count) : "") + f.form + std::to_string(f.width);
  if (f.form == 'F') form += "." + std::to_string(f.decimals);
  return {std::to_string(start + 1) + "-" + std::to_string(end), name, form};
}

TEST(OutputDoc, AgreesWithTheFieldTables) {
  std::ifstream in(std::string(RWYTOLL_SOURCE_DIR) + "/doc/output-files.md", std::ios::binary);
  ASSERT_TRUE(in) << "no doc/output-files.md";
  std::stringstream text;
  text << in.rdbuf();
  struct Case {
    const LineTable* table;
    const char* marker;
  };
  for (const Case& c : {Case{&period_line_table(), "<!-- fields of the period results line -->"},
                        Case{&summary_line_table(), "<!-- fields of the airport summary line -->"}}) {
    SCOPED_TRACE(c.marker);
    const std::vector<std::vector<std::string>> rows = rows_after(text.str(), c.marker);
    ASSERT_EQ(rows.size(), c.table->fields.size()) << "one row per field of the table";
    std::size_t start = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const OutputField& f = c.table->fields[k];
      const std::vector<std::string> want = expected_cells(f, start);
      ASSERT_EQ(rows[k].size(), 5u) << "row " << k + 1 << ": Columns | Field | Form | Unit | Meaning";
      const std::string wanted_row = "| " + want[0] + " | " + want[1] + " | " + want[2] + " | ... | " + f.heading;
      for (int cell = 0; cell < 3; ++cell) EXPECT_EQ(rows[k][cell], want[cell]) << "the row should read " << wanted_row;
      EXPECT_TRUE(rows[k][4].starts_with(f.heading)) << "the meaning should begin with the heading: " << wanted_row;
      start += static_cast<std::size_t>(f.width * f.count);
    }
    EXPECT_EQ(start, line_width(*c.table));
  }
}

}  // namespace
