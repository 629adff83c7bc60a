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

// The lines of the regular file `name` as they stand (a last line without its end included);
// false when it is missing or not a regular file. Opened without blocking, so that a FIFO under
// the name is never waited on.
bool read_lines(const std::string& name, std::vector<std::string>* lines) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  std::string text, line;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines->push_back(text.substr(at, end - at));
    at = end + 1;
  }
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
  std::vector<std::string> lines;
  if (!read_lines(summary_file_name(RUNSTR), &lines)) return e;
  auto in_run = [&](std::string_view code) {
    for (int k = IAPT1; k <= IAPT2; ++k)
      if (codes[static_cast<std::size_t>(k)] == code) return true;
    return false;
  };
  for (const std::string& l : lines) {
    const std::string code = l.substr(0, 3);
    if (l.size() < 3 || !in_run(code)) continue;
    ++e.lines;
    if (std::find(e.codes.begin(), e.codes.end(), code) == e.codes.end()) e.codes.push_back(code);
  }
  if (e.lines == 0) return e;
  // Runs of the same two columns whose range holds one of these airports.
  std::vector<std::string> log;
  if (!read_lines(RUN_LOG, &log)) return e;
  for (std::size_t n = 0; n < log.size(); ++n) {
    RunLogEntry r;
    int a = 0, b = 0;
    if (!parse_run_log_line(log[n], &r) || r.run_string.compare(0, 2, RUNSTR, 0, 2) != 0 ||
        !range_of(r.run_string, &a, &b))
      continue;
    bool holds = false;
    for (int k = std::max(a, 1); k <= std::min(b, NAPT) && !holds; ++k)
      holds = std::find(e.codes.begin(), e.codes.end(), codes[static_cast<std::size_t>(k)]) != e.codes.end();
    if (holds) e.log_lines.push_back(static_cast<long>(n) + 1);
  }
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
