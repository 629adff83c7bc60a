// rwytoll-sample: writes a plausible, seed-determined sample set of rwytoll's five kinds of input file.
//
//   rwytoll-sample [--out DIR] [--seed N] [--airports all|none|LIST] [--traffic-periods N]
//
// Writes "runways.sum", "alphabyapt.dat", "odpctbus.dat" and "acinfobyaptp05.dat" for 74 airports,
// and CODE2005.dat for the airports at the positions in LIST (for example 1-3,7; default all). The
// files' bytes come from the generator in input/sample_data.h; this main reads the options and
// writes the files, never replacing one.
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "input/sample_data.h"
#include "records/keep_files.h"
#include "records/status.h"
#include "records/streams.h"
#include "run/habits.h"

namespace {

using sample_data::kAirports;
using sample_data::kPeriods;

const char kUsage[] =
    "usage: rwytoll-sample [--out DIR] [--seed N] [--airports all|none|LIST] [--traffic-periods N]\n"
    "\n"
    "Writes a made-up but plausible set of rwytoll's input files into DIR: the four reference files\n"
    "for the 74 airports (runways.sum, alphabyapt.dat, odpctbus.dat, acinfobyaptp05.dat) and a\n"
    "year of quarter-hour traffic, CODE2005.dat, for each airport of LIST. The same seed gives the\n"
    "same bytes on every machine. It never replaces a file: a file that holds exactly the bytes it\n"
    "would write is left as it is (so the same command may run again), and any other file under\n"
    "one of its names is refused (status 2, nothing written).\n"
    "\n"
    "Options:\n"
    "  --out DIR            the folder to write (made when missing; default: the current folder)\n"
    "  --seed N             the seed of the data set, a whole number (default 1)\n"
    "  --airports LIST      the airports that get a traffic file: all (the default), none, or\n"
    "                       positions and ranges of 1-74, e.g. 1-3,7\n"
    "  --traffic-periods N  keep at most N periods with traffic per airport (0-35040), for short\n"
    "                       test runs (default: the whole year)\n"
    "  -h, --help           show this text\n"
    "  --version            show the version and the licence\n"
    "\n"
    "Exit status: 0 written, 1 a file that cannot be written, 2 a wrong command line or a file in\n"
    "the way.\n"
    "\n"
    "Example:\n"
    "  rwytoll-sample --out sample --seed 1 --airports 1-3\n"
    "                       the reference files and the traffic of airports 1 to 3 in sample/\n";

// A whole number of at most 19 digits in min..max, or false.
bool parse_number(const std::string& text, std::uint64_t max, std::uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(ch - '0');
  }
  return value <= max;
}

// "all", "none", or a comma-separated list of positions and ranges a-b of 1..74.
bool parse_airports(const std::string& text, std::array<bool, kAirports>& chosen) {
  chosen.fill(text == "all");
  if (text == "all" || text == "none") return true;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    std::size_t dash = item.find('-');
    std::uint64_t first = 0, last = 0;
    if (!parse_number(item.substr(0, dash), kAirports, first)) return false;
    last = first;
    if (dash != std::string::npos && !parse_number(item.substr(dash + 1), kAirports, last)) return false;
    if (first < 1 || last < first) return false;
    for (std::uint64_t k = first; k <= last; ++k) chosen[k - 1] = true;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

struct Options {
  std::filesystem::path out = ".";
  std::uint64_t seed = 1;
  std::array<bool, kAirports> traffic{};
  int traffic_periods = kPeriods;
};

// Parse the arguments after the program name; false for a usage error, with *why saying what is
// wrong.
bool parse_options(int argc, char** argv, Options& o, std::string* why) {
  o.traffic.fill(true);
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name != "--out" && name != "--seed" && name != "--airports" && name != "--traffic-periods") {
      *why = name.starts_with("-") ? "unknown option " + escaped(name)
                                   : "'" + escaped(name) + "' is not an option: every value follows its option";
      return false;
    }
    if (i + 1 == argc) {
      *why = name + " needs a value";
      return false;
    }
    std::string value = argv[++i];
    std::uint64_t n = 0;
    if (name == "--out" && !value.empty()) {
      o.out = value;
    } else if (name == "--seed" && parse_number(value, UINT64_MAX, n)) {
      o.seed = n;
    } else if (name == "--airports" && parse_airports(value, o.traffic)) {
    } else if (name == "--traffic-periods" && parse_number(value, kPeriods, n)) {
      o.traffic_periods = static_cast<int>(n);
    } else {
      const char* wanted = name == "--out"        ? "a folder name"
                           : name == "--seed"     ? "a whole number"
                           : name == "--airports" ? "all, none or positions and ranges of 1-74 such as 1-3,7"
                                                  : "a whole number from 0 to 35040";
      *why = name + " wants " + wanted + ", not '" + escaped(value) + "'";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  open_standard_streams("rwytoll-sample");
  if (int st = answer_habits(argc, argv, "rwytoll-sample", kUsage); st >= 0) return st;
  Options o;
  std::string why;
  if (!parse_options(argc, argv, o, &why)) return usage_error("rwytoll-sample", why, kUsage);
  const sample_data::Sample sample = sample_data::draw_sample(o.seed);
  const std::vector<sample_data::SampleFile> targets = sample_data::sample_files(sample, o.traffic);

  // A file already there is left as it is when it holds exactly the bytes the sample would write
  // (so the same command runs twice); any other file in the way is refused before anything is
  // written, as the sample never replaces a file.
  std::vector<bool> in_place(targets.size(), false);
  bool refused = false;
  for (std::size_t k = 0; k < targets.size(); ++k) {
    const std::string path = (o.out / targets[k].name).string();
    std::string why;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) continue;
    switch (target_state(path, sample_data::sample_bytes(sample, targets[k], o.traffic_periods), &why)) {
      case TargetState::missing: break;
      case TargetState::same: in_place[k] = true; break;
      case TargetState::other:
        std::fprintf(stderr, "rwytoll-sample: %s is in the way: it %s%s\n", escaped(path).c_str(), why.c_str(),
                     why == "holds other bytes" ? " than the sample would write" : "");
        refused = true;
    }
  }
  if (refused) {
    std::fprintf(stderr,
                 "rwytoll-sample: nothing was written; the sample never replaces a file: "
                 "move those away or choose another --out\n");
    return 2;
  }

  std::error_code ec;
  std::filesystem::create_directories(o.out, ec);
  if (ec) {
    std::fprintf(stderr, "rwytoll-sample: cannot create folder %s: %s\n", o.out.string().c_str(), ec.message().c_str());
    return 1;
  }
  int written = 0;
  for (std::size_t k = 0; k < targets.size(); ++k) {
    if (targets[k].airport >= 0) ++written;
    if (in_place[k]) continue;
    const std::string path = (o.out / targets[k].name).string();
    bool existed = false;
    std::string error;
    if (!write_new_file(path, sample_data::sample_bytes(sample, targets[k], o.traffic_periods), &existed, &error)) {
      std::fprintf(stderr, "rwytoll-sample: %s%s\n", escaped(error).c_str(),
                   existed ? " (it appeared while the sample was written; it is left as it is)" : "");
      return existed ? 2 : 1;
    }
  }
  std::printf("rwytoll-sample: seed %llu: reference files and %d traffic files in %s\n",
              static_cast<unsigned long long>(o.seed), written, o.out.string().c_str());
  return 0;
}
