// The fields of the period line and of the airport summary line: one table per line, the one place
// that gives each field's CSV name, heading, form and columns; the writer, the export and the
// report all take them from here.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/layout.h"

// One field of a line, or a run of 24 fields, one per traffic category.
struct OutputField {
  const char* name;     // CSV column name; a category field is named name_01 .. name_24
  const char* heading;  // how the report heads its column
  char form;            // 'A', 'I' or 'F'
  int width, decimals;  // columns of one field, digits after the point of an F field
  int count;            // 1, or 24 for one field per category
  bool summed;          // whether its sum over airports means something (the report's total row)
};

// The fields of one kind of line, in the order they are written.
struct LineTable {
  const char* line;  // what such a line is called in messages: "a period results line"
  std::span<const OutputField> fields;
};

// The period results line (552 columns) and the airport summary line (520 columns).
const LineTable& period_line_table();
const LineTable& summary_line_table();

// The layout a table's lines are written and read with, parsed once.
const Layout& line_layout(const LineTable& table);

// The layout text of a table, each category run as one repeat ("(A3,I3,...,24F10.0,24F10.0)").
std::string layout_text(const LineTable& table);

// One column of a line after the category runs are spread out: one per written field.
struct OutputColumn {
  std::string name;          // CSV name, "cbase_07" for a category field
  const OutputField* field;  // the table entry it comes from
  int category;              // 1..24 in a category run, else 0
  std::size_t start;         // first column in the line, counted from 0
};

// The columns of a table in field order, and the width of its lines.
const std::vector<OutputColumn>& line_columns(const LineTable& table);
std::size_t line_width(const LineTable& table);

// Index into line_columns(table) of the column called `name`, or -1.
int column_index(const LineTable& table, std::string_view name);
