// The runs of a folder and what the report reads of each: the airport summary lines and the
// hour-of-day means of the period lines, converted in-process while their CSV files are written.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "output/run_files.h"
#include "output/run_log.h"

// The run characters (columns 1-2 of a run string) of every airport summary file in `dir`,
// ordered by elasticity (runs whose characters are no number last, by their characters). False
// with *error when the folder cannot be read.
bool find_runs(const std::string& dir, std::vector<std::string>* runs, std::string* error);

// The price elasticity a run's characters stand for (one implied decimal, negated: "15" is -1.5),
// not-a-number when they are no number.
double run_elasticity(const std::string& EE);

// The elasticity as the report shows it ("-1.5"), or the characters in quotes when no number.
std::string elasticity_label(const std::string& EE);

// A folder name for a run's page that any file system holds: letters and digits kept, every other
// byte written as _XX in hexadecimal ("5 " gives "run-5_20").
std::string run_folder_name(const std::string& EE);

// Sums by hour of one airport's period lines.
struct HourSums {
  long periods = 0;
  double toll = 0, traffic = 0, opt1 = 0;
  long n_toll = 0, n_traffic = 0, n_opt1 = 0;
};
struct AirportHours {
  std::string code;
  std::map<int, HourSums> hours;
  long periods = 0, skipped = 0;  // skipped: lines without a usable hour
  long unusable = 0;              // values left out of a mean (too wide, NaN or infinite)
  int blocks = 0;                 // stretches of the file with this code; the sums are of the last
  bool left_out = false;          // repeated and its stretches do not match its summary lines
};

// One airport summary line: its code and its fields as numbers, in the order of
// line_columns(summary_line_table()); starred marks fields of asterisks.
struct SummaryRow {
  std::string code;
  std::vector<double> values;
  std::vector<unsigned char> starred;
};

// An airport code the summary file holds more than once, and how often.
struct RepeatedAirport {
  std::string code;
  int lines = 0;
};

// What the report knows of one run.
struct RunData {
  std::string ee;
  RunFiles files;
  std::vector<SummaryRow> airports;       // one per code, the last line of it, in the order codes first appear
  long summary_lines = 0;                 // lines of the summary file, repeats included
  std::vector<RepeatedAirport> repeated;  // codes with more than one summary line, in file order
  bool have_periods = false;
  std::vector<AirportHours> hours;  // in the order the airports first appear in the period file
  std::vector<RunLogEntry> log;     // the run log lines of the run (run string starting with ee)
  int log_skipped = 0;              // lines of the log that did not read (cut off), of any run
};

// Run strings of the run log lines of `run` whose airport range selects no airport (first after
// last), in the order of the log.
std::vector<std::string> empty_selections(const RunData& run);

// Read run `EE` from `dir`, writing its CSV files (STEM-summary.csv, STEM-period.csv) into
// `csv_dir` as rwytoll-export does, and the run's lines of the run log of `dir`. The asterisk
// warnings go to *warnings. False with *error when the summary file is missing, a file does not
// convert or the run log exists but cannot be read. Where the summary file holds a code more than
// once, the last line counts; the hour sums of such a code are those of its last stretch of the
// period file when the stretches and the summary lines pair up, else it is marked left_out.
bool read_run(const std::string& dir, const std::string& EE, const std::string& csv_dir, RunData* run,
              std::vector<std::string>* warnings, std::string* error);
