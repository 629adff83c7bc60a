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
    "usage: rwytoll-sample [--out DIR] [--seed N] [--airports all|none|LIST] "
    "[--traffic-periods N]   (LIST: positions 1-74, e.g. 1-3,7; N: 0-35040)\n";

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

bool parse_options(int argc, char** argv, Options& o) {
  o.traffic.fill(true);
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (i + 1 == argc) return false;
    std::string value = argv[++i];
    std::uint64_t n = 0;
    if (name == "--out" && !value.empty()) {
      o.out = value;
    } else if (name == "--seed" && parse_number(value, UINT64_MAX, n)) {
      o.seed = n;
    } else if (name == "--airports") {
      if (!parse_airports(value, o.traffic)) return false;
    } else if (name == "--traffic-periods" && parse_number(value, kPeriods, n)) {
      o.traffic_periods = static_cast<int>(n);
    } else {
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
  if (!parse_options(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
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
