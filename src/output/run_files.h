// The names of a run's three output files, told by columns 1-2 of its run string.
#pragma once

#include <string>
#include <string_view>

// The trace file, shared by all runs in a folder.
inline constexpr const char* TRACE_FILE = "fcvc.tmp";

// The output files of the run whose run string starts with the two characters EE (blanks kept:
// the run "5 1 3" writes "opt5 c.tmp").
struct RunFiles {
  std::string stem;     // "opt" + EE + "c", the name both result files start with
  std::string period;   // stem + ".tmp", one line per period with traffic
  std::string summary;  // stem + ".tmpp", one line per airport
  std::string trace;    // TRACE_FILE
};
RunFiles run_files(std::string_view EE);

// The two run characters of an airport summary file's name ("opt15c.tmpp" gives "15"); false for
// any other name.
bool run_of_summary_file(std::string_view name, std::string* EE);
