/*
 * Compares what stands at a path with wanted bytes, and puts files under names that nothing holds
 * yet. Both comparisons open the target through one helper, which either settles the state itself
 * or hands an open descriptor to a shared loop that pulls the wanted bytes piece by piece from a
 * callback. The creating and renaming calls rely on no earlier comparison: the kernel refuses a
 * taken name in the same step that would claim it.
 */
#include "records/keep_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Read up to `n` bytes into `buf`, as many as there are; -1 on an error.
ssize_t read_full(int fd, char* buf, std::size_t n) {
  // One read may return fewer bytes than asked, hence the loop; a count below `n` then means end
  // of file, which lets compare treat differing counts as differing content.
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, buf + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// Open what stands at `path` for comparing: *fd open on a regular file of *size bytes, or the
// state it is in when that is already decided.
bool open_target(const std::string& path, int* fd, off_t* size, TargetState* state, std::string* why) {
  struct stat st;
  // lstat looks at the link itself, so a link to nothing is not reported as missing; the open
  // below follows links, and its ENOENT identifies that case.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      *state = TargetState::missing;
    } else {
      *state = TargetState::other;
      *why = std::string("cannot be looked at: ") + std::strerror(errno);
    }
    return false;
  }
  *state = TargetState::other;
  *fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (*fd < 0) {
    *why = errno == ENOENT ? "is a symbolic link to nothing" : std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  // Checked on the descriptor, not the path, so the file examined is the one that will be read
  // even if the name changes hands.
  if (::fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "is not a regular file";
    ::close(*fd);
    return false;
  }
  *size = st.st_size;
  return true;
}

// Compare the open target with the next bytes that `more` gives, `total` bytes in all.
template <typename More>
TargetState compare(int fd, off_t size, std::uint64_t total, More more, std::string* why) {
  // Different sizes settle the answer without reading. `fd` is closed on every way out, so callers
  // must not close it again.
  if (static_cast<std::uint64_t>(size) != total) {
    ::close(fd);
    *why = "holds other bytes";
    return TargetState::other;
  }
  std::vector<char> have(1 << 16), want(1 << 16);
  for (;;) {
    const ssize_t n = more(want.data(), want.size());
    if (n < 0) {
      ::close(fd);
      *why = std::string("cannot be compared: ") + std::strerror(errno);
      return TargetState::other;
    }
    // Once the wanted bytes are used up, one more byte is asked of the target to catch growth
    // since fstat: for 70000 bytes the pieces are 65536, 4464 and 0, and the last round must read
    // nothing.
    const ssize_t h = read_full(fd, have.data(), static_cast<std::size_t>(n == 0 ? 1 : n));
    if (h < 0) {
      ::close(fd);
      *why = std::string("cannot be read: ") + std::strerror(errno);
      return TargetState::other;
    }
    if (h != n || std::memcmp(have.data(), want.data(), static_cast<std::size_t>(n)) != 0) {
      ::close(fd);
      *why = "holds other bytes";
      return TargetState::other;
    }
    if (n == 0) break;
  }
  ::close(fd);
  return TargetState::same;
}

}  // namespace

TargetState target_state(const std::string& path, std::string_view bytes, std::string* why) {
  int fd = -1;
  off_t size = 0;
  TargetState state;
  if (!open_target(path, &fd, &size, &state, why)) return state;
  std::size_t at = 0;
  return compare(
      fd, size, bytes.size(),
      [&](char* buf, std::size_t n) {
        const std::size_t k = std::min(n, bytes.size() - at);
        std::memcpy(buf, bytes.data() + at, k);
        at += k;
        return static_cast<ssize_t>(k);
      },
      why);
}

TargetState target_state_of(const std::string& path, const std::string& candidate, std::string* why) {
  int fd = -1;
  off_t size = 0;
  TargetState state;
  if (!open_target(path, &fd, &size, &state, why)) return state;
  const int c = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (c < 0 || ::fstat(c, &st) != 0) {
    *why = "cannot be compared: " + candidate + ": " + std::strerror(errno);
    if (c >= 0) ::close(c);
    ::close(fd);
    return TargetState::other;
  }
  // compare closes `fd` but knows nothing of `c`, which stays with this function.
  const TargetState s = compare(
      fd, size, static_cast<std::uint64_t>(st.st_size), [&](char* buf, std::size_t n) { return read_full(c, buf, n); },
      why);
  ::close(c);
  return s;
}

bool rename_no_replace(const std::string& from, const std::string& to, bool* existed, std::string* error) {
  *existed = false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // A file system without the no-replace rename: a hard link is made only under a free name.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
    err = errno;
  }
  *existed = err == EEXIST;
  *error = "cannot rename " + from + " to " + to + ": " + std::strerror(err);
  return false;
}

bool write_new_file(const std::string& path, std::string_view bytes, bool* existed, std::string* error) {
  *existed = false;
  // O_EXCL makes the call fail with EEXIST when the name is taken, even by a symbolic link, so no
  // existing file is truncated.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *existed = errno == EEXIST;
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  std::size_t at = 0;
  // write may accept only part of the bytes, so the loop goes on from `at`; empty `bytes` skip it
  // and leave an empty file.
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  const int err = errno;
  if (at < bytes.size() || ::close(fd) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(at < bytes.size() ? err : errno);
    ::unlink(path.c_str());  // the file this call created, and nothing else
    return false;
  }
  return true;
}
