// rwytoll-append: appends files of whole records to a shared output file under the writers' lock,
// keeping a journal so that an interrupted append, run again, finishes without appending anything
// twice and without removing anything.
//
//   rwytoll-append --journal JOURNAL [--after-others] TARGET PART...
//
// The merge of rwytoll-spread appends each job's output file (a PART) to the input folder's file
// (TARGET) with it, in the order given. Each PART goes in under the lock that rwytoll takes on its
// output files (records/append.h), in pieces, after characters left after TARGET's last line end
// have been moved to TARGET.cut. Before its first byte is written, the journal notes where it
// starts ("start N OFFSET FROM DEV INO": the bytes of TARGET from OFFSET on are PART N from byte
// FROM on), and once it is in, that it is done ("done N END"). Run again with the same journal and
// parts, it skips the parts that are done and, for the one that was cut short, looks at what stands
// at its noted start, with the lock held:
//   - the part's bytes and nothing else, all or a prefix of them: the rest is appended;
//   - the whole part: it is done;
//   - not one whole record of it (the cut piece was moved aside by another writer): the whole part
//     is appended anew;
//   - whole records of it followed by another writer's: nothing is changed and the status is 3,
//     unless --after-others, which appends the rest of the part after that writer's records.
// A TARGET that is shorter than the noted start, or another file, stops with status 3 too. A
// TARGET that is a character device (/dev/null) gets the parts as they are, as rwytoll writes it.
// Exit status: 0 when every part is in, 1 when a file cannot be read or written (the message
// names it; run the same command again once the cause is fixed), 2 for a wrong command line,
// 3 as above.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "records/append.h"
#include "records/status.h"
#include "records/streams.h"
#include "run/habits.h"

namespace {

constexpr std::size_t kPiece = 1 << 20;

const char kUsage[] =
    "usage: rwytoll-append --journal JOURNAL [--after-others] TARGET PART...\n"
    "\n"
    "Appends each PART, in order and whole records only, to TARGET under the lock every writer of\n"
    "rwytoll's output files takes, moving characters after TARGET's last line end to TARGET.cut\n"
    "first. JOURNAL notes where each part began and that it ended, so that the same command run\n"
    "again after an interruption appends only what is missing and removes nothing. rwytoll-spread's\n"
    "merge runs it; a user seldom needs it alone.\n"
    "\n"
    "Arguments:\n"
    "  TARGET             the output file to append to (made when missing)\n"
    "  PART               a file of whole records to append\n"
    "\n"
    "Options:\n"
    "  --journal JOURNAL  the journal of this append (made when missing; keep it for a rerun)\n"
    "  --after-others     go on after another writer's records that follow a part cut short\n"
    "                     (otherwise nothing is changed and the status is 3)\n"
    "  -h, --help         show this text\n"
    "  --version          show the version and the licence\n"
    "\n"
    "Exit status: 0 every part is in, 1 a file that cannot be read or written (run the same command\n"
    "again once the cause is fixed), 2 a wrong command line, 3 another writer's records follow a\n"
    "part cut short, or TARGET is not the file the journal noted.\n"
    "\n"
    "Example:\n"
    "  rwytoll-append --journal opt15c.tmp.journal opt15c.tmp job-1/opt15c.tmp job-2/opt15c.tmp\n"
    "                     append two jobs' period files to opt15c.tmp\n";

// Where a part's append began, as the journal notes it.
struct Start {
  long long offset = 0, from = 0;
  unsigned long long dev = 0, ino = 0;
};
struct Journal {
  std::map<int, Start> start;  // the latest start of each part
  std::map<int, bool> done;
};

// A failure with its message already on standard error, and the exit status it gives.
struct Failure {
  int status;
};

[[noreturn]] void fail(int status, const std::string& message) {
  std::fprintf(stderr, "rwytoll-append: %s\n", escaped(message).c_str());
  throw Failure{status};
}

std::string reason(int e) { return std::strerror(e); }

Journal read_journal(const std::string& path) {
  Journal j;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    if (errno == ENOENT) return j;
    fail(1, "cannot read the journal " + path + ": " + reason(errno));
  }
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    int n = 0;
    long long a = 0, b = 0;
    unsigned long long dev = 0, ino = 0;
    if (std::sscanf(line, "start %d %lld %lld %llu %llu", &n, &a, &b, &dev, &ino) == 5) {
      j.start[n] = Start{a, b, dev, ino};
    } else if (std::sscanf(line, "done %d %lld", &n, &a) == 2) {
      j.done[n] = true;
    }
    // A line cut by a kill while it was written ends the journal's meaning there: ignored.
  }
  std::fclose(f);
  return j;
}

void note(const std::string& path, const std::string& line, bool durable) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  int e = fd < 0 ? errno : write_all(fd, line.data(), line.size());
  if (e == 0 && durable && ::fsync(fd) != 0) e = errno;
  if (fd >= 0 && ::close(fd) != 0 && e == 0) e = errno;
  if (e != 0) fail(1, "cannot write the journal " + path + ": " + reason(e));
}

int read_at(int fd, char* p, std::size_t n, off_t at, std::size_t* got) {
  *got = 0;
  while (*got < n) {
    ssize_t r = ::pread(fd, p + *got, n - *got, at + static_cast<off_t>(*got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) break;
    *got += static_cast<std::size_t>(r);
  }
  return 0;
}

// The length of the common start of target[at..at+n) and part[from..from+n).
off_t common_prefix(int target, off_t at, int part, off_t from, off_t n, const std::string& tname,
                    const std::string& pname) {
  std::vector<char> a(kPiece), b(kPiece);
  off_t same = 0;
  while (same < n) {
    const std::size_t k = static_cast<std::size_t>(n - same < static_cast<off_t>(kPiece) ? n - same : kPiece);
    std::size_t ga = 0, gb = 0;
    if (int e = read_at(target, a.data(), k, at + same, &ga)) fail(1, "cannot read " + tname + ": " + reason(e));
    if (int e = read_at(part, b.data(), k, from + same, &gb)) fail(1, "cannot read " + pname + ": " + reason(e));
    const std::size_t m = ga < gb ? ga : gb;
    for (std::size_t i = 0; i < m; ++i)
      if (a[i] != b[i]) return same + static_cast<off_t>(i);
    same += static_cast<off_t>(m);
    if (m < k) break;
  }
  return same;
}

// Just after the last line feed of part[from..from+n), relative to `from` (0 when none).
off_t whole_records(int part, off_t from, off_t n, const std::string& pname) {
  std::vector<char> b(kPiece);
  off_t end = n;
  while (end > 0) {
    const off_t lo = end > static_cast<off_t>(kPiece) ? end - static_cast<off_t>(kPiece) : 0;
    std::size_t got = 0;
    if (int e = read_at(part, b.data(), static_cast<std::size_t>(end - lo), from + lo, &got))
      fail(1, "cannot read " + pname + ": " + reason(e));
    for (std::size_t i = got; i > 0; --i)
      if (b[i - 1] == '\n') return lo + static_cast<off_t>(i);
    end = lo;
  }
  return 0;
}

// Append part[from..len) at the end of the target, which has `size` bytes; cut back on failure.
void copy_part(int target, off_t size, int part, off_t from, off_t len, const std::string& tname,
               const std::string& pname) {
  std::vector<char> buf(kPiece);
  off_t written = 0;
  for (off_t at = from; at < len;) {
    const std::size_t k = static_cast<std::size_t>(len - at < static_cast<off_t>(kPiece) ? len - at : kPiece);
    std::size_t got = 0;
    int e = read_at(part, buf.data(), k, at, &got);
    if (e == 0 && got != k) e = EIO;  // the part shrank
    if (e != 0) {
      cut_back(target, size, written);
      fail(1, "cannot read " + pname + ": " + reason(e));
    }
    std::size_t went = 0;
    if ((e = write_all(target, buf.data(), k, &went)) != 0) {
      cut_back(target, size, written + static_cast<off_t>(went));
      fail(1, "cannot append to " + tname + ": " + reason(e));
    }
    written += static_cast<off_t>(k);
    at += static_cast<off_t>(k);
  }
}

off_t size_of(int fd, const std::string& name) {
  struct stat st;
  if (::fstat(fd, &st) != 0) fail(1, "cannot look at " + name + ": " + reason(errno));
  return st.st_size;
}

void move_tail_or_fail(int target, const std::string& tname, off_t* size) {
  MovedTail moved;
  AppendStatus s = move_tail(target, tname, size, &moved);
  if (!s.ok()) fail(1, tname + ": " + s.what + (s.errnum != 0 ? " (" + reason(s.errnum) + ")" : ""));
  if (moved.count > 0)
    std::fprintf(stderr,
                 "rwytoll-append: cut record moved, file %s: %lld characters after the last line end appended to %s\n",
                 escaped(tname).c_str(), static_cast<long long>(moved.count), escaped(moved.side).c_str());
}

// Append part n (file `pname`) to the target under its lock, as the journal says.
void append_part(int target, const std::string& tname, const struct stat& tst, int n, const std::string& pname,
                 const std::string& journal, bool after_others) {
  SharedFileLock lock(target);
  if (!lock.held) fail(1, "cannot lock " + tname + ": " + reason(lock.errnum));
  const Journal j = read_journal(journal);
  if (j.done.count(n)) return;

  const int part = ::open(pname.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (part < 0) fail(1, "cannot open " + pname + ": " + reason(errno));
  struct stat pst;
  if (::fstat(part, &pst) != 0 || !S_ISREG(pst.st_mode)) {
    ::close(part);
    fail(1, "cannot append " + pname + ": not a regular file");
  }
  const off_t len = pst.st_size;
  if (len > 0) {
    char last = 0;
    std::size_t got = 0;
    if (read_at(part, &last, 1, len - 1, &got) != 0 || got != 1 || last != '\n') {
      ::close(part);
      fail(1, "cannot append " + pname + ": it does not end in a line end (not whole records)");
    }
  }

  off_t size = size_of(target, tname);
  off_t from = 0;           // the part's bytes from here on go in
  bool fresh_start = true;  // a new start is noted (else the append goes on from the noted one)
  auto it = j.start.find(n);
  if (it != j.start.end()) {
    const Start& s = it->second;
    const std::string at = " at byte " + std::to_string(s.offset);
    if (s.dev != static_cast<unsigned long long>(tst.st_dev) || s.ino != static_cast<unsigned long long>(tst.st_ino))
      fail(3, tname + " is not the file that the interrupted merge appended " + pname + " to" +
                  "; nothing was changed. Put that file back, or remove the journal " + journal +
                  " if you have dealt with the results it appended");
    if (size < s.offset)
      fail(3, tname + " is shorter than when the interrupted merge began appending " + pname + at +
                  "; nothing was changed. Bytes were removed from it since: restore the file, or remove the journal " +
                  journal + " to append anew");
    const off_t there = size - s.offset, rest = len - s.from;
    const off_t same = common_prefix(target, s.offset, part, s.from, there < rest ? there : rest, tname, pname);
    if (same == rest) {  // all of it went in before the interruption
      ::close(part);
      note(journal, "done " + std::to_string(n) + " " + std::to_string(s.offset + rest) + "\n", false);
      return;
    }
    const off_t whole = whole_records(part, s.from, same, pname);
    if (same == there) {
      // Only the part's own bytes follow its start: go on where the append stopped.
      fresh_start = false;
      from = s.from + same;
    } else if (whole == 0) {
      from = s.from;  // none of its records is there: all of it again
    } else if (after_others) {
      from = s.from + whole;
    } else {
      ::close(part);
      fail(3, tname + ": the interrupted merge appended the first " + std::to_string(whole) +
                  " bytes (whole records) of " + pname + at +
                  ", and another writer has appended after them since; nothing was changed. Run the merge "
                  "again with --after-others to append the rest of that part after the other writer's records");
    }
  }
  if (fresh_start) {
    move_tail_or_fail(target, tname, &size);
    note(journal,
         "start " + std::to_string(n) + " " + std::to_string(size) + " " + std::to_string(from) + " " +
             std::to_string(static_cast<unsigned long long>(tst.st_dev)) + " " +
             std::to_string(static_cast<unsigned long long>(tst.st_ino)) + "\n",
         true);
  }
  copy_part(target, size, part, from, len, tname, pname);
  ::close(part);
  note(journal, "done " + std::to_string(n) + " " + std::to_string(size_of(target, tname)) + "\n", false);
}

}  // namespace

int main(int argc, char** argv) {
  open_standard_streams("rwytoll-append");
  if (int st = answer_habits(argc, argv, "rwytoll-append", kUsage); st >= 0) return st;
  std::string journal;
  bool after_others = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--journal" && i + 1 < argc) {
      journal = argv[++i];
    } else if (a == "--after-others") {
      after_others = true;
    } else if (a == "--") {
      for (++i; i < argc; ++i) files.push_back(argv[i]);
    } else if (a == "--journal") {
      return usage_error("rwytoll-append", "--journal needs a file name", kUsage);
    } else if (a.starts_with("-")) {
      return usage_error("rwytoll-append", "unknown option " + escaped(a), kUsage);
    } else {
      files.push_back(a);
    }
  }
  if (journal.empty()) return usage_error("rwytoll-append", "--journal JOURNAL is missing", kUsage);
  if (files.empty()) return usage_error("rwytoll-append", "TARGET and PART... are missing", kUsage);
  const std::string tname = files[0];
  try {
    const int target = ::open(tname.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (target < 0) fail(1, "cannot open " + tname + " for reading and appending: " + reason(errno));
    struct stat tst;
    if (::fstat(target, &tst) != 0) fail(1, "cannot look at " + tname + ": " + reason(errno));
    ::fcntl(target, F_SETFL, ::fcntl(target, F_GETFL) & ~O_NONBLOCK);
    if (S_ISCHR(tst.st_mode)) {
      // A device such as /dev/null, as rwytoll writes it: the parts as they are, no end to check.
      for (std::size_t k = 1; k < files.size(); ++k) {
        const int part = ::open(files[k].c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat pst;
        if (part < 0 || ::fstat(part, &pst) != 0 || !S_ISREG(pst.st_mode))
          fail(1, "cannot append " + files[k] + ": not a regular file");
        copy_part(target, 0, part, 0, pst.st_size, tname, files[k]);
        ::close(part);
      }
      return 0;
    }
    if (!S_ISREG(tst.st_mode)) fail(1, "cannot append to " + tname + ": not a regular file");
    for (std::size_t k = 1; k < files.size(); ++k)
      append_part(target, tname, tst, static_cast<int>(k), files[k], journal, after_others);
    if (::close(target) != 0) fail(1, "cannot close " + tname + ": " + reason(errno));
  } catch (const Failure& f) {
    return f.status;
  }
  return 0;
}
