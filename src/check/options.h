// rwytoll-check's command line: the run's arguments, --all and --rate N.
#pragma once

#include <string>
#include <vector>

struct CheckOptions {
  std::vector<std::string> args;  // the arguments of the run: every argument not starting with "--",
                                  // and --elasticity, --airports with their values
  bool all = false;               // --all: every line of a repeating kind of problem
  double rate = 0;                // --rate N: periods with traffic per second of the estimate
};

// The help text, naming `per_thread` as the default rate per thread; its usage lines (up to the
// first empty line) are shown after a usage error.
std::string check_usage(double per_thread);

// Parse the arguments after the program name into *o, whose rate stays as given unless --rate sets
// it; false for a usage error, with *why the message to show before the usage.
bool parse_check_options(int argc, char** argv, CheckOptions* o, std::string* why);
