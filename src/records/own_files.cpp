#include "records/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "records/append.h"
#include "records/channels.h"

namespace {

// A file the run touches, by its identity on disk and what the diagnostics call it.
struct Known {
  dev_t dev;
  ino_t ino;
  std::string what;  // "the input MIH2005.dat", "the output fcvc.tmp", "the run's standard output"
};

// One file the run writes: its unit, name and identity when it is a regular file.
struct Written {
  int unit;
  std::string name;
  bool regular = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

const Known* same_as(const std::vector<Known>& known, dev_t dev, ino_t ino) {
  for (const Known& k : known)
    if (k.dev == dev && k.ino == ino) return &k;
  return nullptr;
}

// Why the existing side file `side` cannot be used, or "" when it is missing or may be.
std::string side_refusal(const std::string& side, const std::vector<Known>& known) {
  struct stat st;
  if (::lstat(side.c_str(), &st) != 0)
    return errno == ENOENT ? "" : "its side file " + escaped(side) + ": " + std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "its side file " + escaped(side) + " is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "its side file " + escaped(side) + " is not a regular file";
  if (const Known* k = same_as(known, st.st_dev, st.st_ino))
    return "its side file " + escaped(side) + " is the same file as " + k->what;
  return "";
}

}  // namespace

bool output_link_to_device(const std::string& name) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  return ::stat(name.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

int open_side_file(const std::string& side, int of_fd, std::string* why, int* errnum) {
  *errnum = 0;
  const int fd =
      ::open(side.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666);
  if (fd < 0) {
    *errnum = errno;
    // A FIFO without a reader (ENXIO), a link (ELOOP), a folder (EISDIR): said plainly.
    if (errno == ELOOP) {
      *why = "a symbolic link";
      *errnum = 0;
    } else if (errno == ENXIO || errno == EISDIR) {
      *why = "not a regular file";
      *errnum = 0;
    }
    return -1;
  }
  struct stat st, of;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    ::close(fd);
    return -1;
  }
  if (::fstat(of_fd, &of) == 0 && of.st_dev == st.st_dev && of.st_ino == st.st_ino) {
    *why = "the same file as the file it is the side file of";
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

IoStatus refuse_shared_files(std::span<const std::string> inputs, const std::string& run_log, int log_unit) {
  std::vector<Known> known;
  struct stat st;
  for (const std::string& in : inputs)
    if (::stat(in.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      known.push_back({st.st_dev, st.st_ino, "the input " + escaped(in)});
  if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode))
    known.push_back({st.st_dev, st.st_ino, "the run's standard output"});
  if (::fstat(STDERR_FILENO, &st) == 0 && S_ISREG(st.st_mode))
    known.push_back({st.st_dev, st.st_ino, "the run's standard error"});

  std::vector<Written> written;  // `regular` false: a device, or a run log still to be made
  for (int unit : {PERIOD_UNIT, SUMMARY_UNIT, TRACE_UNIT}) {
    if (!channel_is_open(unit)) continue;
    Written w{unit, channel_file(unit)};
    w.regular = output_file_identity(unit, &w.dev, &w.ino);
    written.push_back(std::move(w));
  }
  bool log_on_device = false;
  {
    Written w{log_unit, run_log};
    if (::lstat(run_log.c_str(), &st) == 0) {
      log_on_device = output_link_to_device(run_log) || !S_ISREG(st.st_mode);
      if (S_ISLNK(st.st_mode) && !output_link_to_device(run_log))
        return IoStatus::failure(IoCode::open_failure, log_unit, run_log, 0, kOutputLinkRefused);
      if (::stat(run_log.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        w.regular = true;
        w.dev = st.st_dev;
        w.ino = st.st_ino;
      }
    }
    written.push_back(std::move(w));
  }

  // Each written file against the inputs, the standard streams and the written files before it.
  for (const Written& w : written) {
    if (!w.regular) continue;
    if (const Known* k = same_as(known, w.dev, w.ino))
      return IoStatus::failure(IoCode::open_failure, w.unit, w.name, 0, "the same file as " + k->what);
    known.push_back({w.dev, w.ino, (w.unit == log_unit ? "the run log " : "the output ") + escaped(w.name)});
  }
  // Each side file against all of them (the written files included).
  for (const Written& w : written) {
    if (!w.regular && (w.unit != log_unit || log_on_device)) continue;
    const std::string why = side_refusal(cut_file_name(w.name), known);
    if (!why.empty()) return IoStatus::failure(IoCode::open_failure, w.unit, w.name, 0, why);
  }
  return {};
}
