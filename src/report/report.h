// rwytoll-report's work: from the results files of one or more runs in a folder, a static report
// folder of HTML pages, PNG charts and the runs' CSV files.
#pragma once

#include <string>
#include <vector>

// The help text: its usage lines (up to the first empty line) are shown after a usage error.
extern const char REPORT_USAGE[];

struct ReportOptions {
  std::string run;  // --run EE: the page of this run alone
  bool has_run = false;
  std::string out;  // --out DIR (default RUN_DIR/report)
  std::string dir = ".";
  bool help = false;  // --help: show the usage, nothing else
};

// Parse the arguments after the program name; false for a usage error, with *why saying what is
// wrong. --help ends the parse.
bool parse_report_options(int argc, char** argv, ReportOptions* o, std::string* why);

// Build the report. With --run, or when the folder holds one run, DIR/index.html is that run's
// page; with several runs it is the comparison page and each run has its page in
// DIR/run-EE/ (see run_folder_name). Sets *page to the path of index.html; asterisk warnings go to
// *warnings. False with *error naming what failed.
//
// The report never replaces a file it did not write: DIR/.rwytoll-report (report/manifest.h)
// lists the files reports wrote there, with size and SHA-256. The report is built aside and moved
// in only when every file in its way is listed there and unchanged; otherwise nothing is written
// and *refused is set with *error naming each file in the way. Files of an earlier report that
// this one does not write again are left in place.
bool build_report(const ReportOptions& o, std::string* page, std::vector<std::string>* warnings, std::string* error,
                  bool* refused);
