#include "merge/append_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "merge/guard.h"
#include "merge/journal.h"
#include "records/append.h"

namespace {

constexpr std::size_t kPiece = 1 << 20;

std::string reason(int e) { return std::strerror(e); }

// A stop with its exit status and message; status 0 is going on.
struct Stop {
  int status = 0;
  std::string message;
  bool stopped() const { return status != 0; }
};
Stop stop(int status, std::string message) { return Stop{status, std::move(message)}; }

// An open file closed at the end of the scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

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

// The length of the common start of target[at..at+n) and part[from..from+n), in *same.
Stop common_prefix(int target, off_t at, int part, off_t from, off_t n, const MergeRequest& rq,
                   const std::string& pname, off_t* same) {
  std::vector<char> a(kPiece), b(kPiece);
  *same = 0;
  while (*same < n) {
    const std::size_t k = static_cast<std::size_t>(std::min<off_t>(n - *same, static_cast<off_t>(kPiece)));
    std::size_t ga = 0, gb = 0;
    if (int e = read_at(target, a.data(), k, at + *same, &ga))
      return stop(1, "cannot read " + rq.target + ": " + reason(e));
    if (int e = read_at(part, b.data(), k, from + *same, &gb))
      return stop(1, "cannot read " + pname + ": " + reason(e));
    const std::size_t m = std::min(ga, gb);
    for (std::size_t i = 0; i < m; ++i) {
      if (a[i] != b[i]) {
        *same += static_cast<off_t>(i);
        return {};
      }
    }
    *same += static_cast<off_t>(m);
    if (m < k) break;
  }
  return {};
}

// Just after the last line feed of part[from..from+n), relative to `from` (0 when none), in *whole.
Stop whole_records(int part, off_t from, off_t n, const std::string& pname, off_t* whole) {
  std::vector<char> b(kPiece);
  off_t end = n;
  *whole = 0;
  while (end > 0) {
    const off_t lo = end > static_cast<off_t>(kPiece) ? end - static_cast<off_t>(kPiece) : 0;
    std::size_t got = 0;
    if (int e = read_at(part, b.data(), static_cast<std::size_t>(end - lo), from + lo, &got))
      return stop(1, "cannot read " + pname + ": " + reason(e));
    for (std::size_t i = got; i > 0; --i) {
      if (b[i - 1] == '\n') {
        *whole = lo + static_cast<off_t>(i);
        return {};
      }
    }
    end = lo;
  }
  return {};
}

// Append part[from..len) at the end of the target, which has `size` bytes; cut back on failure.
Stop copy_part(int target, off_t size, int part, off_t from, off_t len, const MergeRequest& rq,
               const std::string& pname) {
  std::vector<char> buf(kPiece);
  off_t written = 0;
  for (off_t at = from; at < len;) {
    const std::size_t k = static_cast<std::size_t>(std::min<off_t>(len - at, static_cast<off_t>(kPiece)));
    std::size_t got = 0;
    int e = read_at(part, buf.data(), k, at, &got);
    if (e == 0 && got != k) e = EIO;  // the part shrank
    if (e != 0) {
      cut_back(target, size, written);
      return stop(1, "cannot read " + pname + ": " + reason(e));
    }
    std::size_t went = 0;
    if ((e = write_all(target, buf.data(), k, &went)) != 0) {
      cut_back(target, size, written + static_cast<off_t>(went));
      return stop(1, "cannot append to " + rq.target + ": " + reason(e));
    }
    written += static_cast<off_t>(k);
    at += static_cast<off_t>(k);
  }
  if (::fdatasync(target) != 0 && errno != EINVAL) return stop(1, "cannot flush " + rq.target + ": " + reason(errno));
  return {};
}

Stop size_of(int fd, const std::string& name, off_t* size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return stop(1, "cannot look at " + name + ": " + reason(errno));
  *size = st.st_size;
  return {};
}

Stop note(const MergeRequest& rq, const std::string& line) {
  std::string why;
  return note_journal(rq.journal, line, &why) ? Stop{} : stop(1, why);
}

// Where part n goes on from: its bytes from `from` on, appended at the end of the target (after
// moving the target's tail aside when `fresh`, else right after the part's own bytes that end it),
// or nothing when `done`.
struct Plan {
  bool done = false, fresh = true;
  off_t from = 0;
};

// The plan for a part with sessions in the journal, from what the journal vouches was written and
// what stands there now. `size` is the target's size, `len` the part's.
Stop resume_plan(int target, off_t size, int part, off_t len, const PartEntry& e, const MergeRequest& rq,
                 const std::string& pname, Plan* plan) {
  Vouched v = vouched_bytes(e);  // of the latest session, whose end may not be known
  const std::string at = " at byte " + std::to_string(v.offset);
  if (size < v.offset)
    return stop(3, rq.target + " is shorter than when the interrupted merge began appending " + pname + at +
                       "; nothing was changed. Bytes were removed from it since: restore the file, or remove the "
                       "journal " +
                       rq.journal + " to append anew");
  if (!v.known) {
    // The session and its guard were both ended before they could say what went in. What stands
    // at its start is the session's only when it begins like the part; otherwise none of the
    // session's records is there (a piece of one was moved aside) and it wrote nothing to keep.
    const off_t start = v.offset + v.length;
    off_t same = 0;
    if (size > start) {
      if (Stop s = common_prefix(target, start, part, v.from + v.length, 1, rq, pname, &same); s.stopped()) return s;
      if (same > 0)
        return stop(3, "cannot tell whether the bytes of " + rq.target + " from byte " + std::to_string(start) +
                           " on are the interrupted merge's (of " + pname +
                           ") or another writer's: the merge was ended before its journal " + rq.journal +
                           " could say what it wrote; nothing was changed. Compare them with " + pname +
                           " and put the file in order by hand");
    }
    v.known = true;  // the session wrote nothing that stands
  }
  // The whole records of what the journal vouches for are the part's for good; a piece of a
  // record after them is the part's only while it still ends the file (another writer would have
  // moved it aside before appending).
  off_t whole = 0, same = 0;
  if (Stop s = whole_records(part, v.from, v.length, pname, &whole); s.stopped()) return s;
  if (size < v.offset + whole)
    return stop(3, rq.target + " is shorter than the " + std::to_string(whole) +
                       " bytes the interrupted merge appended" + at + " of " + pname +
                       "; nothing was changed. Bytes were removed from it since");
  if (Stop s =
          common_prefix(target, v.offset, part, v.from, std::min<off_t>(size - v.offset, v.length), rq, pname, &same);
      s.stopped())
    return s;
  if (same < whole)
    return stop(3, rq.target + ": the bytes the interrupted merge appended" + at + " of " + pname +
                       " are not there any more; nothing was changed. Restore the file, or remove the journal " +
                       rq.journal + " to append anew");
  if (size == v.offset + v.length && same == v.length) {
    plan->from = v.from + v.length;  // nothing behind the part's own bytes: go on
    plan->fresh = v.length == 0;
    plan->done = plan->from == len;
    return {};
  }
  // Another writer appended behind the part's whole records.
  if (whole == 0) {
    plan->from = v.from;  // none of its records is there: all of it again
    return {};
  }
  if (v.from + whole == len) {
    plan->done = true;
    return {};
  }
  if (rq.after_others) {
    plan->from = v.from + whole;
    return {};
  }
  return stop(3, rq.target + ": the interrupted merge appended the first " + std::to_string(v.from + whole) +
                     " bytes (whole records) of " + pname + at +
                     ", and another writer has appended after them since; nothing was changed. Run the merge "
                     "again with --after-others to append the rest of that part after the other writer's records");
}

// One session of appending part n from plan.from on, the lock held; the journal says what it did.
Stop session(int target, const struct stat& tst, off_t size, int n, int part, off_t len, const Plan& plan,
             const MergeRequest& rq, const std::string& pname) {
  Guard guard;
  std::string why;
  if (!start_guard(target, rq.journal, n, size, &guard, &why)) return stop(1, why);
  Session s;
  s.offset = size;
  s.from = plan.from;
  s.count = len - plan.from;
  s.dev = static_cast<unsigned long long>(tst.st_dev);
  s.ino = static_cast<unsigned long long>(tst.st_ino);
  Stop r = note(rq, start_line(n, s));
  if (!r.stopped()) {
    r = copy_part(target, size, part, plan.from, len, rq, pname);
    off_t now = size;
    Stop z = size_of(target, rq.target, &now);
    const std::string end =
        r.stopped() || z.stopped() ? wrote_line(n, size, std::max<off_t>(0, now - size)) : done_line(n, now);
    if (Stop w = note(rq, end); !r.stopped()) r = z.stopped() ? z : w;
  }
  end_guard(&guard);
  return r;
}

// Append part n (file `pname`) to the target under its lock, as the journal says.
Stop append_part(int target, const struct stat& tst, int n, const std::string& pname, const MergeRequest& rq,
                 MergeOutcome* out) {
  SharedFileLock lock(target);
  if (!lock.held) return stop(1, "cannot lock " + rq.target + ": " + reason(lock.errnum));
  Journal j;
  std::string why;
  if (!read_journal(rq.journal, &j, &why)) return stop(1, why);
  const PartEntry& e = j.parts[n];
  if (e.done) return {};

  Fd part(::open(pname.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (part.fd < 0) return stop(1, "cannot open " + pname + ": " + reason(errno));
  struct stat pst;
  if (::fstat(part.fd, &pst) != 0 || !S_ISREG(pst.st_mode))
    return stop(1, "cannot append " + pname + ": not a regular file");
  const off_t len = pst.st_size;
  if (len > 0) {
    char last = 0;
    std::size_t got = 0;
    if (read_at(part.fd, &last, 1, len - 1, &got) != 0 || got != 1 || last != '\n')
      return stop(1, "cannot append " + pname + ": it does not end in a line end (not whole records)");
  }

  off_t size = 0;
  if (Stop s = size_of(target, rq.target, &size); s.stopped()) return s;
  Plan plan;
  if (!e.sessions.empty()) {
    const Session& last = e.sessions.back();
    if (last.dev != static_cast<unsigned long long>(tst.st_dev) ||
        last.ino != static_cast<unsigned long long>(tst.st_ino))
      return stop(3, rq.target + " is not the file that the interrupted merge appended " + pname + " to" +
                         "; nothing was changed. Put that file back, or remove the journal " + rq.journal +
                         " if you have dealt with the results it appended");
    if (Stop s = resume_plan(target, size, part.fd, len, e, rq, pname, &plan); s.stopped()) return s;
  }
  if (plan.done) return note(rq, done_line(n, size));
  if (plan.fresh) {
    MovedTail moved;
    AppendStatus s = move_tail(target, rq.target, &size, &moved);
    if (!s.ok()) return stop(1, rq.target + ": " + s.what + (s.errnum != 0 ? " (" + reason(s.errnum) + ")" : ""));
    if (moved.count > 0)
      out->notices.push_back("cut record moved, file " + rq.target + ": " + std::to_string(moved.count) +
                             " characters after the last line end appended to " + moved.side);
  }
  return session(target, tst, size, n, part.fd, len, plan, rq, pname);
}

// A device such as /dev/null, as rwytoll writes it: the parts as they are, no end to check.
Stop append_to_device(int target, const MergeRequest& rq) {
  for (const std::string& p : rq.parts) {
    Fd part(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat pst;
    if (part.fd < 0 || ::fstat(part.fd, &pst) != 0 || !S_ISREG(pst.st_mode))
      return stop(1, "cannot append " + p + ": not a regular file");
    if (Stop s = copy_part(target, 0, part.fd, 0, pst.st_size, rq, p); s.stopped()) return s;
  }
  return {};
}

}  // namespace

MergeOutcome append_parts(const MergeRequest& rq) {
  MergeOutcome out;
  auto finish = [&out](const Stop& s) {
    out.status = s.status;
    out.message = s.message;
    return out;
  };
  Fd target(::open(rq.target.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
  if (target.fd < 0)
    return finish(stop(1, "cannot open " + rq.target + " for reading and appending: " + reason(errno)));
  struct stat tst;
  if (::fstat(target.fd, &tst) != 0) return finish(stop(1, "cannot look at " + rq.target + ": " + reason(errno)));
  ::fcntl(target.fd, F_SETFL, ::fcntl(target.fd, F_GETFL) & ~O_NONBLOCK);
  if (S_ISCHR(tst.st_mode)) return finish(append_to_device(target.fd, rq));
  if (!S_ISREG(tst.st_mode)) return finish(stop(1, "cannot append to " + rq.target + ": not a regular file"));
  for (std::size_t k = 0; k < rq.parts.size(); ++k)
    if (Stop s = append_part(target.fd, tst, static_cast<int>(k + 1), rq.parts[k], rq, &out); s.stopped())
      return finish(s);
  const int fd = target.fd;
  target.fd = -1;
  if (::close(fd) != 0) return finish(stop(1, "cannot close " + rq.target + ": " + reason(errno)));
  return out;
}
