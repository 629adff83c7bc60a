// Conversion of the program's period results and airport summary files into CSV rows and numbers,
// one line at a time, with the fields of the output tables.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "output/fields.h"

// One converted line as numbers, for callers that compute with the values: values[k] is the field
// of line_columns(table)[k] (not-a-number for the code and for a field of asterisks, which
// starred[k] marks).
struct LineValues {
  std::string_view code;
  std::span<const double> values;
  std::span<const unsigned char> starred;
};

// Called with each converted line; `state` is the caller's, handed back unchanged.
struct LineVisitor {
  void (*visit)(void* state, const LineValues& line) = nullptr;
  void* state = nullptr;
};

// Where CSV text goes: a stream (a file or standard output), written in large pieces.
struct CsvSink {
  std::FILE* f = nullptr;
  std::string path;  // for messages: the final target, or "standard output"
  std::string buf;
  bool failed = false;
};

// Fields of asterisks (values too wide for their columns) met in one input.
struct StarCount {
  long count = 0;
  long first_line = 0;
  std::string first_column;
};

// Convert the file `input` of kind `table`: its CSV (a header row, one row per line, CR LF) to
// *sink when given, and each line to `visitor` when it has one. False with *error set ("NAME: line
// 3 has 551 columns; a period results line has 552", "cannot open NAME: reason", ...) for an
// input that cannot be read, a line of the wrong length, a field that is no number or a sink that
// cannot be written; rows before the bad line may have reached the sink.
bool convert_file(const std::string& input, const LineTable& table, CsvSink* sink, LineVisitor visitor,
                  StarCount* stars, std::string* error);

// The warning for the asterisk fields of `input` ("INPUT: 3 fields of asterisks ... the first at
// line 1, toll_uniform"), empty when there were none.
std::string star_warning(const std::string& input, const StarCount& stars);
