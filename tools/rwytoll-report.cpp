// rwytoll-report: turns the output files of rwytoll runs into a small static report.
//
//   rwytoll-report [--run EE] [--out DIR] [RUN_DIR]
//
// Converts each run's period results and airport summary files to CSV in-process, as
// rwytoll-export does, and writes DIR (default RUN_DIR/report): a page per run with the airport
// summary and gnuplot charts, and, when RUN_DIR holds several runs, a page comparing them
// (src/report/ has the pages and charts). Prints the path of the page on standard output.
#include <cstdio>
#include <string>
#include <vector>

#include "records/streams.h"
#include "report/report.h"
#include "run/habits.h"

int main(int argc, char** argv) {
  open_standard_streams("rwytoll-report");
  if (int st = answer_habits(argc, argv, "rwytoll-report", REPORT_USAGE); st >= 0) return st;
  ReportOptions o;
  std::string why;
  if (!parse_report_options(argc, argv, &o, &why)) return usage_error("rwytoll-report", why, REPORT_USAGE);
  if (o.help) {
    std::fputs(REPORT_USAGE, stdout);
    return 0;
  }
  std::string page, error;
  std::vector<std::string> warnings;
  bool refused = false;
  const bool ok = build_report(o, &page, &warnings, &error, &refused);
  for (const std::string& w : warnings) std::fprintf(stderr, "rwytoll-report: warning: %s\n", w.c_str());
  if (!ok) {
    std::fprintf(stderr, "rwytoll-report: %s\n", error.c_str());
    return refused ? 2 : 1;
  }
  std::printf("%s\n", page.c_str());
  if (const std::string lost = finish_standard_output(); !lost.empty()) {
    // The report itself is in place; only the line that names its page was lost.
    std::fprintf(stderr,
                 "rwytoll-report: the report is in place, but the path of its page did not reach standard output: %s\n",
                 lost.c_str());
    return 1;
  }
  return 0;
}
