/*
 * Builds the help text and sorts the command line into the check's own options and the arguments
 * of the run. The run's arguments are collected unread and in their order, so that the run's own
 * rules can judge them later. Parsing stops at the first usage error, with the message in *why and
 * whatever was parsed before it left in *o.
 */
#include "check/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "records/status.h"

std::string check_usage(double per_thread) {
  char rate[64];
  std::snprintf(rate, sizeof rate, "%g", per_thread);
  return std::string(
             "usage: rwytoll-check [--all] [--rate N] EE FFF LLL\n"
             "       rwytoll-check [--all] [--rate N] --elasticity E --airports A[-B]\n"
             "\n"
             "Reads every input file that the run `rwytoll EE FFF LLL` would read in the current folder,\n"
             "with the program's own readers and in its order, and reports every problem at once, one\n"
             "line each, as FILE:RECORD: error: MESSAGE or FILE:RECORD: warning: MESSAGE (records count\n"
             "from 1; record 0 is the whole file). An error would stop the run; a warning is something\n"
             "the run goes through but whose figures will surprise. A kind of problem that repeats in a\n"
             "file is shown 10 times and the rest counted. The last line gives the counts, the airports\n"
             "checked, the periods with traffic and an estimate of the run time. Writes no file.\n"
             "\n"
             "Arguments:\n"
             "  EE FFF LLL   the arguments of the run, joined into its 8-column run string as rwytoll\n"
             "               joins them: the elasticity in tenths (15 for -1.5), the first and the last\n"
             "               airport position (1 to 74); or the run's named form, --elasticity E\n"
             "               --airports A[-B], as rwytoll takes it\n"
             "\n"
             "Options:\n"
             "  --all        show every line of a kind of problem that repeats in a file\n"
             "  --rate N     periods with traffic per second of the whole run for the estimate (by\n"
             "               default ") +
         rate +
         " per thread, on the threads RWYTOLL_THREADS gives, all cores when unset)\n"
         "  -h, --help   show this text\n"
         "  --version    show the version and the licence\n"
         "\n"
         "Environment:\n"
         "  RWYTOLL_THREADS  the threads of the run; a value the run would refuse is an error\n"
         "\n"
         "Exit status: 0 no error found, 1 an error found, 2 a wrong command line.\n"
         "\n"
         "Example:\n"
         "  rwytoll-check 15 1 74\n"
         "               check the inputs of the run `rwytoll 15 1 74` in the current folder\n";
}

bool parse_check_options(int argc, char** argv, CheckOptions* o, std::string* why) {
  why->clear();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Only a leading "--" marks an option, so "15" and also "-5" go to the run's arguments.
    if (a.rfind("--", 0) != 0) {
      o->args.push_back(a);
    } else if (a.rfind("--elasticity", 0) == 0 || a.rfind("--airports", 0) == 0) {
      // The run's named form, read as the run reads it.
      o->args.push_back(a);
      // "--airports=3-5" carries its value and is passed on whole; "--airports 3-5" takes the next
      // argument as well, even one that starts with "--". As the last argument the name goes on
      // alone, and judging it is left to the reader of the run string.
      if (a.find('=') == std::string::npos && i + 1 < argc) o->args.push_back(argv[++i]);
    } else if (a == "--all") {
      o->all = true;
    } else if (a == "--rate" && i + 1 == argc) {
      *why = "--rate needs a number (periods with traffic per second)";
      return false;
    } else if (a == "--rate") {
      // The case above has already turned away a --rate without a successor, so this index stays
      // below argc.
      const char* text = argv[++i];
      char* end = nullptr;
      const double rate = std::strtod(text, &end);
      // Four ways to fail: no number at all ("abc"), text left over ("12x" stops at the x), zero,
      // negative or NaN (which fails rate > 0), and infinity, typed or from overflow as in
      // "1e999". The rate is later a divisor, so none of these may get through.
      if (end == text || *end != '\0' || !(rate > 0) || !std::isfinite(rate)) {
        *why = "--rate must be a positive finite number (periods with traffic per second), not '" + escaped(text) + "'";
        return false;
      }
      o->rate = rate;
    } else {
      *why = "unknown option " + escaped(a);
      return false;
    }
  }
  return true;
}
