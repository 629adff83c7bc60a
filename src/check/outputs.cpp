// rwytoll-check's look at what the run writes: whether its output files and run log open for
// appending, whether the folder's file system has room for them, and earlier results in them.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "check/inputs.h"
#include "records/channels.h"
#include "run/setup.h"

namespace {

// Bytes a run appends per period with traffic: the period line (552 columns and CR LF), and the
// solver trace, measured on the sample data of seed 1, airports 1 to 3 (86,384 periods with
// traffic): 1,377 bytes per period at elasticity 1.5, 1,361 at 0.5 and 2.0, taken up to 1,400.
// Per airport a summary line (520 columns and CR LF); per run a run log line, about 1 kB and
// 100 bytes per input file.
constexpr double kPeriodLineBytes = 554;
constexpr double kTraceBytesPerPeriod = 1400;
constexpr double kSummaryLineBytes = 522;
constexpr double kRunLogBytes = 1000 + 100 * (4 + NAPT);

std::string size_text(double bytes) {
  const char* units[] = {"bytes", "kB", "MB", "GB", "TB"};
  int u = 0;
  while (bytes >= 1000 && u < 4) {
    bytes /= 1000;
    ++u;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
  return buf;
}

// Whether `name` is a character device (written as it stands, taking no space).
bool is_device(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The run opens `name` for appending, creating it when missing: an existing file is opened as the
// run opens it (and closed again, unchanged); for a missing one the folder must take a new file.
void check_opens(ProblemLog& log, const std::string& name) {
  struct stat st;
  if (::lstat(name.c_str(), &st) == 0 || errno != ENOENT) {
    const IoStatus opened = open_channel(PERIOD_UNIT, name, FileStatus::old, Access::append);
    close_channel(PERIOD_UNIT);
    if (!opened.ok())
      report_error(log, name, 0, "the run cannot open it for appending and stops at the start: " + diagnostic(opened));
    return;
  }
  if (::access(".", W_OK | X_OK) != 0) {
    const int e = errno;
    report_error(log, name, 0,
                 std::string("the run cannot create it in this folder and stops at the start: ") + std::strerror(e));
  }
}

}  // namespace

void check_outputs(ProblemLog& log, const CheckedInputs& in) {
  const RunFiles f = run_files(in.RUNSTR.substr(0, 2));
  for (const std::string& name : {f.period, f.summary, f.trace, std::string(RUN_LOG)}) check_opens(log, name);

  const double periods = static_cast<double>(in.periods), airports = static_cast<double>(in.airports);
  const double lines = is_device(f.period) ? 0 : periods * kPeriodLineBytes;
  const double trace = is_device(f.trace) ? 0 : periods * kTraceBytesPerPeriod;
  const double sums = is_device(f.summary) ? 0 : airports * kSummaryLineBytes;
  const double need = lines + trace + sums + kRunLogBytes;
  struct statvfs fs;
  if (::statvfs(".", &fs) == 0) {
    const double free = static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
    if (need > free)
      report_warning(log, "disk space", 0,
                     "the run will write about " + size_text(need) + " (" + size_text(lines) + " of period lines, " +
                         size_text(trace) + " of solver trace for " + std::to_string(in.periods) +
                         " periods with traffic) and the file system of this folder has " + size_text(free) +
                         " free: the run stops when it is full");
  }

  const EarlierResults e = earlier_results(in.RUNSTR, in.IAPT1, in.IAPT2, in.ref.APTCODE);
  if (e.lines > 0) {
    std::string text = earlier_results_text(e, in.RUNSTR, "");
    // One problem line: the notice's lines joined.
    for (std::size_t at; (at = text.find("\n  ")) != std::string::npos;) text.replace(at, 3, "; ");
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::string named = "'" + f.summary + "' ";
    if (text.rfind(named, 0) == 0) text.erase(0, named.size());
    report_warning(log, f.summary, 0, text);
  }
}
