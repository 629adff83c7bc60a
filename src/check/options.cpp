#include "check/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "records/status.h"

std::string check_usage(double per_thread) {
  char usage[512];
  std::snprintf(usage, sizeof usage,
                "usage: rwytoll-check [--rate N] [--all] EE FFF LLL   (the arguments of the run, in its folder; "
                "N: periods with traffic per second of the run; by default %g per thread on the threads "
                "RWYTOLL_THREADS gives, all cores when unset)\n",
                per_thread);
  return usage;
}

bool parse_check_options(int argc, char** argv, CheckOptions* o, std::string* why) {
  why->clear();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--", 0) != 0) {
      o->args.push_back(a);
    } else if (a.rfind("--elasticity", 0) == 0 || a.rfind("--airports", 0) == 0) {
      // The run's named form, read as the run reads it.
      o->args.push_back(a);
      if (a.find('=') == std::string::npos && i + 1 < argc) o->args.push_back(argv[++i]);
    } else if (a == "--all") {
      o->all = true;
    } else if (a == "--rate" && i + 1 < argc) {
      const char* text = argv[++i];
      char* end = nullptr;
      const double rate = std::strtod(text, &end);
      if (end == text || *end != '\0' || !(rate > 0) || !std::isfinite(rate)) {
        *why = "--rate must be a positive finite number (periods with traffic per second), not '" + escaped(text) + "'";
        return false;
      }
      o->rate = rate;
    } else {
      return false;
    }
  }
  return true;
}
