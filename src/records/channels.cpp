#include "records/channels.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// An output channel hands its records to the file when the run ends a period (flush_outputs) and,
// to bound the buffer, whenever more than this has gathered; a period's records normally stay
// below it and so reach each file in one write.
constexpr std::size_t kFlushAt = 1024 * 1024;
// Read buffers start at least this large.
constexpr std::size_t kReadChunk = 64 * 1024;
// Bytes after the last line feed of an output file that are at most this long are the cut-off
// start of a record whose write was interrupted (no record of the program comes near it: the
// longest, a period line, has 554 characters with its line end). A longer unterminated tail is
// not ours to judge and is left alone.
constexpr off_t kPartialMax = 4096;

struct Channel {
  bool open = false;
  bool output = false;
  std::string name;
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;            // output channels only; read channels hold their file in `data`
  bool regular = false;   // output channel on a regular file (not the console or a device)
  bool readable = false;  // ... opened for reading too, so that its tail can be checked
  std::string data;       // read channel: the whole file
  std::size_t pos = 0;    // read channel: start of the next record in `data`
  std::string buf;        // output channel: whole records not yet written
};

// Slots by unit number; only 1, 2, 3, 6 (the console) and 7 are in use.
std::array<Channel, 8>& table() {
  static std::array<Channel, 8> t = [] {
    std::array<Channel, 8> init;
    Channel& con = init[CONSOLE];
    con.open = con.output = true;
    con.name = "stdout";
    con.fd = STDOUT_FILENO;
    return init;
  }();
  return t;
}

[[noreturn]] void bad_unit(int unit, const char* what) {
  std::fprintf(stderr, "rwytoll: unit %d %s\n", unit, what);
  std::abort();
}

Channel& slot(int unit) {
  if (unit != 1 && unit != 2 && unit != 3 && unit != 7 && unit != CONSOLE) bad_unit(unit, "is not a channel");
  return table()[static_cast<std::size_t>(unit)];
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Hand the buffer to the file descriptor as it is, looping over short writes.
IoStatus write_plain(int unit, Channel& c) {
  const char* p = c.buf.data();
  std::size_t left = c.buf.size();
  while (left > 0) {
    ssize_t r = ::write(c.fd, p, left);
    if (r < 0) {
      if (errno == EINTR) continue;
      return IoStatus::failure(IoCode::write_failure, unit, c.name, errno);
    }
    p += r;
    left -= static_cast<std::size_t>(r);
  }
  return {};
}

// Holds the advisory lock that every run of the program takes on an output file while it
// appends to it or repairs its end, so that one run never cuts what another is writing.
struct FileLock {
  int fd;
  bool held;
  explicit FileLock(int f) : fd(f) {
    int r;
    do r = ::flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    held = r == 0;
  }
  ~FileLock() {
    if (held) ::flock(fd, LOCK_UN);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
};

bool read_at(int fd, char* p, std::size_t n, off_t at) {
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, at);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
    at += r;
  }
  return true;
}

// With the file's lock held and its size at *size: when the file does not end in a line feed,
// the bytes after its last line feed are the start of a record whose write was cut off (the
// process was killed inside it); remove them and say so on standard error. Every record the
// program writes ends in CR LF, so no whole record is ever removed. A failure to look or to cut
// leaves the file as it is.
void remove_partial_record(int unit, const Channel& c, off_t* size) {
  if (*size == 0) return;
  char last = 0;
  if (!read_at(c.fd, &last, 1, *size - 1) || last == '\n') return;
  off_t from = *size > kPartialMax ? *size - kPartialMax : 0;
  std::string tail(static_cast<std::size_t>(*size - from), '\0');
  if (!read_at(c.fd, tail.data(), tail.size(), from)) return;
  std::size_t lf = tail.rfind('\n');
  if (lf == std::string::npos && from > 0) return;  // longer than any record: not a cut record
  off_t keep = lf == std::string::npos ? 0 : from + static_cast<off_t>(lf) + 1;
  if (::ftruncate(c.fd, keep) != 0) return;
  std::fprintf(stderr, "partial record removed, unit %d, file %s: %lld characters after the last line end\n",
               unit, c.name.c_str(), static_cast<long long>(*size - keep));
  std::fflush(stderr);
  *size = keep;
}

// With the file's lock held: its size after removing a cut-off last record, or -1 when the size
// cannot be had.
off_t repaired_size(int unit, const Channel& c) {
  struct stat st;
  if (::fstat(c.fd, &st) != 0) return -1;
  off_t size = st.st_size;
  if (c.readable) remove_partial_record(unit, c, &size);
  return size;
}

// Under the file's lock: repair a cut-off last record, then append the buffer, all of it or
// nothing: when the write fails part way, the file is cut back to where it ended before, so that
// it keeps whole records only. Without the lock (a file system that has none) the buffer is
// appended as it is and nothing is cut, since another run may be writing.
IoStatus write_locked(int unit, Channel& c) {
  FileLock lock(c.fd);
  off_t size = lock.held ? repaired_size(unit, c) : -1;
  IoStatus s = write_plain(unit, c);
  if (!s.ok() && size >= 0) {
    int r;
    do r = ::ftruncate(c.fd, size);
    while (r != 0 && errno == EINTR);
  }
  return s;
}

// Write the buffered records of `c` out; the buffer is empty afterwards, also after a failure.
IoStatus write_out(int unit, Channel& c) {
  if (c.buf.empty()) return {};
  IoStatus s = c.regular ? write_locked(unit, c) : write_plain(unit, c);
  c.buf.clear();
  return s;
}

// Read all of `fd` into *data.
bool slurp(int fd, std::size_t size_hint, std::string* data) {
  std::size_t used = 0;
  data->resize(size_hint + 1 < kReadChunk ? kReadChunk : size_hint + 1);
  for (;;) {
    if (used == data->size()) data->resize(2 * data->size());
    ssize_t r = ::read(fd, data->data() + used, data->size() - used);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    used += static_cast<std::size_t>(r);
  }
  data->resize(used);
  return true;
}

}  // namespace

IoStatus open_channel(int unit, std::string_view name, FileStatus status, Access access) {
  if (unit == CONSOLE) bad_unit(unit, "is the console and cannot be opened");
  Channel& c = slot(unit);
  std::string fname(name);
  if (c.open) {
    if (same_name(c.name, name)) return {};
    struct stat st;
    if (::stat(fname.c_str(), &st) == 0 && st.st_dev == c.dev && st.st_ino == c.ino) return {};
    IoStatus s = close_channel(unit);
    if (!s.ok()) return s;
  }
  // Output files are opened for reading too where the permissions allow, so that a record cut
  // off by an earlier run that was killed while writing can be found and removed.
  int flags = (access == Access::append ? O_RDWR | O_APPEND : O_RDONLY) | O_CLOEXEC;
  if (status == FileStatus::unknown) flags |= O_CREAT;
  int fd = ::open(fname.c_str(), flags, 0666);
  bool readable = true;
  if (fd < 0 && errno == EACCES && access == Access::append) {
    flags = (flags & ~O_RDWR) | O_WRONLY;
    fd = ::open(fname.c_str(), flags, 0666);
    readable = false;
  }
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT && status == FileStatus::old) return IoStatus::failure(IoCode::not_found, unit, fname);
    return IoStatus::failure(IoCode::open_failure, unit, fname, e);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return IoStatus::failure(IoCode::open_failure, unit, fname, e);
  }
  Channel fresh;
  fresh.name = fname;
  fresh.dev = st.st_dev;
  fresh.ino = st.st_ino;
  if (access == Access::append) {
    fresh.output = true;
    fresh.fd = fd;
    fresh.regular = S_ISREG(st.st_mode);
    fresh.readable = readable;
    if (fresh.regular) {
      // A record cut off at the end by a killed run is removed before this run appends.
      FileLock lock(fd);
      if (lock.held) repaired_size(unit, fresh);
    }
  } else {
    bool ok = slurp(fd, static_cast<std::size_t>(st.st_size), &fresh.data);
    int e = errno;
    ::close(fd);
    if (!ok) return IoStatus::failure(IoCode::open_failure, unit, fname, e);
  }
  fresh.open = true;
  c = std::move(fresh);
  return {};
}

IoStatus close_channel(int unit) {
  Channel& c = slot(unit);
  if (!c.open) return {};
  IoStatus s;
  if (c.output) s = write_out(unit, c);
  if (unit == CONSOLE) return s;
  if (c.fd >= 0 && ::close(c.fd) != 0 && s.ok()) s = IoStatus::failure(IoCode::write_failure, unit, c.name, errno);
  c = Channel{};
  return s;
}

IoStatus close_all_channels() {
  IoStatus first;
  for (int unit : {1, 2, 3, 7, CONSOLE}) {
    IoStatus s = close_channel(unit);
    if (first.ok() && !s.ok()) first = s;
  }
  return first;
}

IoStatus next_record(int unit, std::string_view* record) {
  Channel& c = slot(unit);
  if (!c.open) bad_unit(unit, "is read while it is not open");
  if (c.output || c.pos >= c.data.size()) return IoStatus::failure(IoCode::end_of_file, unit, c.name);
  const char* base = c.data.data();
  const char* start = base + c.pos;
  std::size_t left = c.data.size() - c.pos;
  const char* nl = static_cast<const char*>(std::memchr(start, '\n', left));
  std::size_t len = nl ? static_cast<std::size_t>(nl - start) : left;
  c.pos += nl ? len + 1 : len;
  if (nl && len > 0 && start[len - 1] == '\r') --len;
  *record = std::string_view(start, len);
  return {};
}

IoStatus read_record(int unit, const Layout& layout, std::span<const Target> targets) {
  std::string_view rec;
  IoStatus s = next_record(unit, &rec);
  if (!s.ok()) return s;
  if (!read_fields(rec, layout, targets)) return IoStatus::failure(IoCode::conversion_error, unit, slot(unit).name);
  return {};
}

IoStatus read_internal(std::string_view text, const Layout& layout, std::span<const Target> targets) {
  if (!read_fields(text, layout, targets))
    return IoStatus::failure(IoCode::conversion_error, INTERNAL_UNIT, INTERNAL_FILE);
  return {};
}

namespace {

Channel& output_slot(int unit) {
  Channel& c = slot(unit);
  if (!c.open || !c.output) bad_unit(unit, "is written while it is not open for appending");
  return c;
}

IoStatus after_append(int unit, Channel& c) {
  if (unit == CONSOLE || c.buf.size() >= kFlushAt) return write_out(unit, c);
  return {};
}

}  // namespace

IoStatus write_record(int unit, const Layout& layout, std::span<const Value> values) {
  Channel& c = output_slot(unit);
  format_record(c.buf, layout, values);
  return after_append(unit, c);
}

IoStatus write_records(int unit, std::string_view records) {
  Channel& c = output_slot(unit);
  c.buf.append(records);
  return after_append(unit, c);
}

IoStatus flush_channel(int unit) {
  Channel& c = slot(unit);
  if (!c.open || !c.output) return {};
  return write_out(unit, c);
}

IoStatus flush_outputs() {
  IoStatus first;
  for (int unit : {2, 3, 7, CONSOLE}) {
    IoStatus s = flush_channel(unit);
    if (first.ok() && !s.ok()) first = s;
  }
  return first;
}

bool channel_is_open(int unit) { return slot(unit).open; }

std::string channel_file(int unit) { return slot(unit).name; }
