// Earlier results beside a run: the summary lines its summary file already holds for the run's
// airports, and the run log lines of the runs that wrote that file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "output/run_log.h"
#include "records/status.h"
#include "run/setup.h"

namespace {

// Hand each line of the regular file `name` to `take` as it stands (a last line without its end
// included), reading a block at a time; false when it is missing or not a regular file. Opened
// without blocking, so that a FIFO under the name is never waited on.
template <class Take>
bool for_each_line(const std::string& name, Take&& take) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  std::string line;
  char buf[1 << 16];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
    for (ssize_t k = 0; k < n; ++k) {
      if (buf[k] != '\n') {
        line.push_back(buf[k]);
        continue;
      }
      take(line);
      line.clear();
    }
  }
  ::close(fd);
  if (!line.empty()) take(line);
  return true;
}

// The airport positions of a run string's range, read as the run reads it; false when it does not read.
bool range_of(const std::string& run_string, int* a, int* b) {
  if (run_string.size() != 8) return false;
  double e;
  return read_run_string(run_string, e, *a, *b).ok();
}

std::string listed(const std::vector<std::string>& items, std::size_t most) {
  std::string s;
  for (std::size_t k = 0; k < items.size() && k < most; ++k) s += (k == 0 ? "" : ", ") + items[k];
  if (items.size() > most) s += " and " + std::to_string(items.size() - most) + " more";
  return s;
}

}  // namespace

EarlierResults earlier_results(const std::string& RUNSTR, int IAPT1, int IAPT2, const AirportCodes& codes) {
  EarlierResults e;
  if (IAPT1 > IAPT2 || IAPT1 < 1 || IAPT2 > NAPT) return e;
  auto in_run = [&](std::string_view code) {
    for (int k = IAPT1; k <= IAPT2; ++k)
      if (codes[static_cast<std::size_t>(k)] == code) return true;
    return false;
  };
  if (!for_each_line(summary_file_name(RUNSTR), [&](const std::string& l) {
        const std::string code = l.substr(0, 3);
        if (l.size() < 3 || !in_run(code)) return;
        ++e.lines;
        if (std::find(e.codes.begin(), e.codes.end(), code) == e.codes.end()) e.codes.push_back(code);
      }))
    return e;
  if (e.lines == 0) return e;
  // Runs of the same two columns whose range holds one of these airports.
  long n = 0;
  for_each_line(RUN_LOG, [&](const std::string& line) {
    ++n;
    RunLogEntry r;
    int a = 0, b = 0;
    if (!parse_run_log_line(line, &r) || r.run_string.compare(0, 2, RUNSTR, 0, 2) != 0 ||
        !range_of(r.run_string, &a, &b))
      return;
    bool holds = false;
    for (int k = std::max(a, 1); k <= std::min(b, NAPT) && !holds; ++k)
      holds = std::find(e.codes.begin(), e.codes.end(), codes[static_cast<std::size_t>(k)]) != e.codes.end();
    if (holds) e.log_lines.push_back(n);
  });
  return e;
}

std::string earlier_results_text(const EarlierResults& e, const std::string& RUNSTR, const std::string& lead) {
  if (e.lines == 0) return {};
  const RunFiles f = run_files(RUNSTR.substr(0, 2));
  std::vector<std::string> codes;
  for (const std::string& c : e.codes) codes.push_back(escaped(c));
  std::string s = lead + "'" + escaped(f.summary) + "' already holds " + std::to_string(e.lines) +
                  (e.lines == 1 ? " summary line" : " summary lines") +
                  " for airports of this run: " + listed(codes, 10) + "\n";
  std::vector<std::string> at;
  for (long n : e.log_lines) at.push_back(std::to_string(n));
  if (at.empty())
    s += "  " + std::string(RUN_LOG) + " names no run of these airports that wrote it\n";
  else
    s += "  written by the " + std::string(at.size() == 1 ? "run on line " : "runs on lines ") + listed(at, 10) +
         " of " + RUN_LOG + "\n";
  s += "  this run appends after them, so '" + escaped(f.period) + "', '" + escaped(f.summary) + "' and '" + f.trace +
       "' will hold several runs\n  keep each study in a folder of its own\n";
  return s;
}
