// The run log beside a run's output files, read back: the lines that say which program and inputs
// produced them (run/provenance.h writes them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The run log's file name, in the working folder beside the three output files.
inline constexpr const char* RUN_LOG = "rwytoll-runs.log";

// One input file as a run read it: its name, size in bytes and SHA-256 (64 hexadecimal digits),
// or, when it could not be read, `error` saying why (then size and sha256 are empty).
struct InputDigest {
  std::string file;
  std::uint64_t size = 0;
  std::string sha256;
  std::string error;
};

// One line of the run log, read back. Fields the line does not have are left empty (or -1 for
// the numbers); unknown fields are ignored, so lines of later builds still read.
struct RunLogEntry {
  std::string line;  // the line as it stands, without its line end
  std::string program, version, build, start, end, diagnostic, run_string, host, dir;
  int status = -1, threads = -1, jobs = -1;
  long long pid = -1;
  std::string work, rwytoll;        // a merge line of rwytoll-spread: its work folder, the program
  std::vector<InputDigest> inputs;  // a line of rwytoll: the inputs it read
};

// Read one line of the run log into *e. False when it is not one JSON object (e.g. a line cut
// off by a killed writer); *e is then unspecified.
bool parse_run_log_line(std::string_view line, RunLogEntry* e);

// The lines of the run log in folder `dir` whose run string begins with `run_chars` (the two
// characters of the output files' names, e.g. "15"; empty: every line), in the order of the
// file. A missing log gives no line (files made by a build that kept none). Lines that do not
// read are skipped and counted in *skipped when given; a whole line appended after the cut-off
// start of another is read on its own (and the cut one counted). The log is opened as the tools
// open their inputs (a regular file only, never waiting on a FIFO). Returns false, with the reason
// in *error, when the log exists but cannot be read.
bool read_run_log(const std::string& dir, std::string_view run_chars, std::vector<RunLogEntry>* entries,
                  std::string* error, int* skipped = nullptr);
