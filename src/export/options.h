// rwytoll-export's command line: the options, and the plan of which file becomes which CSV.
#pragma once

#include <string>
#include <vector>

#include "export/csv_files.h"

// The help text: its usage lines (up to the first empty line) are shown after a usage error.
extern const char EXPORT_USAGE[];

struct ExportOptions {
  const LineTable* kind = nullptr;  // --period or --summary
  std::string run, dir = ".", out_file, out_dir;
  bool has_run = false, has_out_file = false, has_out_dir = false;
  bool help = false;  // --help: show the usage, nothing else
  std::string names;  // --names EE: print the names of run EE's output files, nothing else
  bool has_names = false;
  std::vector<std::string> inputs;
};

// Parse the arguments after the program name; false for a usage error, with *why saying what is
// wrong. --help ends the parse.
bool parse_export_options(int argc, char** argv, ExportOptions* o, std::string* why);

// What to convert: jobs with targets, or one input to standard output.
struct ExportPlan {
  std::vector<CsvJob> jobs;
  bool to_stdout = false;
};

// How planning ended: planned, a failure (status 1), a refusal to write onto an input (status 2),
// or a usage error (status 2; *why may be empty).
enum class PlanStatus { planned, failed, refused, usage };

// Find the inputs and their kinds and where each CSV goes (making the --out-dir folder); a target
// or standard output that is one of the inputs is refused before anything is written.
PlanStatus plan_export(const ExportOptions& o, ExportPlan* plan, std::string* why);
