#include "records/append.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "records/own_files.h"

namespace {

// The end of a file is searched for its last line feed, and a tail copied, in pieces this large.
constexpr std::size_t kPiece = 64 * 1024;

// Read exactly n bytes at `at`; 0 or the errno (EIO for a file shorter than expected).
int read_exactly(int fd, char* p, std::size_t n, off_t at) {
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, at);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    // The end of the file before n bytes means that it shrank after its size was taken.
    if (r == 0) return EIO;
    p += r;
    n -= static_cast<std::size_t>(r);
    at += r;
  }
  return 0;
}

// The offset just after the last line feed of the first `size` bytes of `fd` (0 when there is
// none), in *after. Returns 0 or the errno.
int after_last_line_feed(int fd, off_t size, off_t* after) {
  std::vector<char> buf(kPiece);
  off_t end = size;
  // Goes backwards piece by piece, so a short tail costs one read. For 100000 bytes the first
  // piece is 34464 to 100000, the next 0 to 34464.
  while (end > 0) {
    const off_t from = end > static_cast<off_t>(kPiece) ? end - static_cast<off_t>(kPiece) : 0;
    const std::size_t n = static_cast<std::size_t>(end - from);
    if (int e = read_exactly(fd, buf.data(), n, from)) return e;
    for (std::size_t i = n; i > 0; --i) {
      if (buf[i - 1] == '\n') {
        *after = from + static_cast<off_t>(i);
        return 0;
      }
    }
    end = from;
  }
  *after = 0;
  return 0;
}

// An errnum of 0 becomes EIO, so that a failure never carries the value for success.
AppendStatus failed(int errnum, std::string what) { return AppendStatus{errnum == 0 ? EIO : errnum, std::move(what)}; }

}  // namespace

std::string cut_file_name(std::string_view name) { return std::string(name) + ".cut"; }

int lock_shared_file(int fd) {
  int r;
  do r = ::flock(fd, LOCK_EX);
  while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : errno;
}

void unlock_shared_file(int fd) { ::flock(fd, LOCK_UN); }

int write_all(int fd, const char* p, std::size_t n, std::size_t* written) {
  std::size_t done = 0;
  int e = 0;
  while (done < n) {
    ssize_t r = ::write(fd, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      e = errno;
      break;
    }
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    done += static_cast<std::size_t>(r);
  }
  if (written != nullptr) *written = done;
  return e;
}

void cut_back(int fd, off_t before, off_t written) {
  struct stat st;
  // Cuts only when the size is exactly what this write left, e.g. 1040 for 40 bytes after 1000;
  // any other size means someone else's bytes would be lost.
  if (::fstat(fd, &st) != 0 || st.st_size != before + written) return;
  int r;
  do r = ::ftruncate(fd, before);
  while (r != 0 && errno == EINTR);
}

AppendStatus move_tail(int fd, const std::string& name, off_t* size, MovedTail* moved) {
  *moved = MovedTail{};
  if (*size == 0) return {};
  char last = 0;
  if (int e = read_exactly(fd, &last, 1, *size - 1)) return failed(e, "the end of the file cannot be read");
  if (last == '\n') return {};
  off_t keep = 0;
  if (int e = after_last_line_feed(fd, *size, &keep)) return failed(e, "the end of the file cannot be read");

  const std::string side = cut_file_name(name);
  // The side file is never a FIFO, link or folder (records/own_files.h), so opening it never waits
  // while the lock is held.
  std::string refused;
  int refused_errno = 0;
  const int out = open_side_file(side, fd, &refused, &refused_errno);
  if (out < 0)
    return AppendStatus{refused_errno, "the characters after its last line end cannot be moved to " + side +
                                           (refused.empty() ? "" : ": " + refused)};
  // The move is all or nothing: a copy that fails part way, or a tail that cannot be cut off after
  // its copy, is cut back off the side file (while only this copy came after its old end).
  struct stat side_st;
  const off_t side_before = ::fstat(out, &side_st) == 0 ? side_st.st_size : -1;
  std::size_t copied = 0;
  auto undo = [&] {
    if (side_before >= 0) cut_back(out, side_before, static_cast<off_t>(copied));
    ::close(out);
  };
  int e = 0;
  std::vector<char> buf(kPiece);
  for (off_t at = keep; e == 0 && at < *size;) {
    const std::size_t n = static_cast<std::size_t>(*size - at < static_cast<off_t>(kPiece) ? *size - at : kPiece);
    e = read_exactly(fd, buf.data(), n, at);
    std::size_t w = 0;
    if (e == 0) e = write_all(out, buf.data(), n, &w);
    copied += w;
    at += static_cast<off_t>(n);
  }
  std::size_t w = 0;
  if (e == 0) e = write_all(out, "\r\n", 2, &w);
  copied += w;
  if (e == 0 && ::fdatasync(out) != 0) e = errno;
  if (e != 0) {
    undo();
    return failed(e, "the characters after its last line end cannot be moved to " + side);
  }

  // Cut only what was copied: a file that grew meanwhile has a writer without the lock.
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int fe = errno;
    undo();
    return failed(fe, "the characters after its last line end cannot be cut off");
  }
  if (st.st_size != *size) {
    undo();
    return failed(EAGAIN, "the file grew while its end was moved to " + side + " (a writer without the lock?)");
  }
  int r;
  do r = ::ftruncate(fd, keep);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int te = errno;
    undo();
    return failed(te, "the characters after its last line end cannot be cut off");
  }
  ::close(out);  // the copy is synced: a close that fails loses none of it
  moved->count = static_cast<std::int64_t>(*size - keep);
  moved->side = side;
  *size = keep;
  return {};
}

AppendStatus append_records(int fd, const std::string& name, std::string_view records, MovedTail* moved) {
  *moved = MovedTail{};
  SharedFileLock lock(fd);
  if (!lock.held) return failed(lock.errnum, "the file cannot be locked");
  struct stat st;
  if (::fstat(fd, &st) != 0) return failed(errno, "the size of the file cannot be had");
  off_t size = st.st_size;
  AppendStatus s = move_tail(fd, name, &size, moved);
  if (!s.ok()) return s;
  std::size_t written = 0;
  if (int e = write_all(fd, records.data(), records.size(), &written)) {
    // *moved stays filled in on this path: the tail was moved even though the records were not
    // written.
    cut_back(fd, size, static_cast<off_t>(written));
    return AppendStatus{e, ""};
  }
  return {};
}
