// rwytoll-report's command line and help text.
#include "report/report.h"

const char REPORT_USAGE[] =
    "usage: rwytoll-report [--run EE] [--out DIR] [RUN_DIR]\n"
    "\n"
    "Builds a static report of the rwytoll runs whose output files lie in RUN_DIR (default: the\n"
    "current folder) into DIR (default RUN_DIR/report): index.html, gnuplot charts (PNG) and the\n"
    "CSV files of the runs. With the files of one run, index.html is that run's page; with several\n"
    "runs (several elasticities) it compares them and each run gets its own page in DIR/run-EE/.\n"
    "It never replaces a file it did not write: the folder's manifest .rwytoll-report lists what\n"
    "reports wrote there, and any other file in the way is refused (status 2, nothing written).\n"
    "Prints the path of the page.\n"
    "\n"
    "Arguments:\n"
    "  RUN_DIR      the folder with the runs' optEEc.tmp, optEEc.tmpp and rwytoll-runs.log\n"
    "\n"
    "Options:\n"
    "  --run EE     the page of the run whose run string starts with the two characters EE alone\n"
    "  --out DIR    the report folder (default RUN_DIR/report)\n"
    "  -h, --help   show this text\n"
    "  --version    show the version and the licence\n"
    "\n"
    "Exit status: 0 report written, 1 a file that cannot be read or written, or gnuplot failed, 2\n"
    "a wrong command line or a file in the way.\n"
    "\n"
    "Example:\n"
    "  rwytoll-report .\n"
    "               build report/index.html from the runs in the current folder\n";

// Walks the arguments once and stops at the first error, with *o filled as far as it got. A field
// whose option is absent keeps the caller's value; an option given twice takes the last value.
bool parse_report_options(int argc, char** argv, ReportOptions* o, std::string* why) {
  why->clear();
  bool has_dir = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      // Returns at once, so whatever follows --help goes unchecked; an error before it has already
      // returned false.
      o->help = true;
      return true;
    } else if (a == "--run" || a == "--out") {
      if (i + 1 >= argc) {
        *why = a + (a == "--run" ? " needs the two characters EE of the run string (e.g. 15)" : " needs a folder name");
        return false;
      }
      // The next argument is taken whatever it looks like, so "--out --run" names a folder
      // "--run"; ++i keeps the loop from reading it again as an option.
      std::string v = argv[++i];
      // A blank counts as a character: "5 " passes, "5" does not.
      if (a == "--run" && v.size() != 2) {
        *why = "--run wants the two characters EE of the run string (e.g. 15 or \"5 \"), not '" + v + "'";
        return false;
      }
      if (a == "--out" && v.empty()) {
        *why = "--out needs a folder name";
        return false;
      }
      if (a == "--run") {
        o->run = v;
        o->has_run = true;
      } else {
        o->out = v;
      }
    } else if (a.starts_with("-")) {
      *why = "unknown option " + a;
      // A single "-" ends here too; a folder whose name starts with a dash can be given as
      // "./-name".
      return false;
    } else if (a.empty() || has_dir) {
      *why = a.empty() ? "the run folder's name is empty" : "one run folder only: '" + o->dir + "' and '" + a + "'";
      return false;
    } else {
      o->dir = a;
      // This flag, not the content of o->dir, marks that a folder was given, so a default there
      // does not count as a first one.
      has_dir = true;
    }
  }
  return true;
}
