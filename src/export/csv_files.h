// Writing CSV files so that no partial file is ever left under a target name: each is written under
// a temporary name beside its target and renamed once every file of the set converted.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "export/convert.h"

// One results file to convert, the CSV file it becomes and who else sees its lines.
struct CsvJob {
  std::string input;
  const LineTable* table;
  std::string target;
  LineVisitor visitor;  // may be empty
};

// Convert every job in order into a temporary file beside its target; when all converted, give
// each its target's name, otherwise remove them all. A file is never replaced: a target that
// exists with exactly the bytes converted is left as it is, and any other file in the way of a
// target refuses the whole set (*refused true; the temporaries are removed, nothing is written).
// The asterisk warnings of the inputs are appended to *warnings as they come. False with *error
// naming the file and the reason.
bool write_csv_files(std::span<const CsvJob> jobs, std::vector<std::string>* warnings, std::string* error,
                     bool* refused = nullptr);

// Convert `input` of kind `table` to standard output (rows before a bad line stay written).
bool write_csv_to_stdout(const std::string& input, const LineTable& table, std::vector<std::string>* warnings,
                         std::string* error);

// Whether a target of `jobs`, or standard output when `to_stdout`, is one of their inputs, by any
// path or link; *why then names both ("the output X is the input Y: ...").
bool writes_onto_an_input(std::span<const CsvJob> jobs, bool to_stdout, std::string* why);
