#include "records/channels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kFlushAt = 64 * 1024;

struct Channel {
  bool open = false;
  bool output = false;
  std::string name;
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;            // output channels only; read channels hold their file in `data`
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

IoStatus write_out(int unit, Channel& c) {
  const char* p = c.buf.data();
  std::size_t left = c.buf.size();
  while (left > 0) {
    ssize_t r = ::write(c.fd, p, left);
    if (r < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      c.buf.clear();
      return IoStatus::failure(IoCode::write_failure, unit, c.name, e);
    }
    p += r;
    left -= static_cast<std::size_t>(r);
  }
  c.buf.clear();
  return {};
}

// Read all of `fd` into *data.
bool slurp(int fd, std::size_t size_hint, std::string* data) {
  std::size_t used = 0;
  data->resize(size_hint + 1 < kFlushAt ? kFlushAt : size_hint + 1);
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
  int flags = (access == Access::append ? O_WRONLY | O_APPEND : O_RDONLY) | O_CLOEXEC;
  if (status == FileStatus::unknown) flags |= O_CREAT;
  int fd = ::open(fname.c_str(), flags, 0666);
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

bool channel_is_open(int unit) { return slot(unit).open; }

std::string channel_file(int unit) { return slot(unit).name; }

void stop_run(const IoStatus& st) {
  IoStatus later;
  for (int unit : {2, 3, 7, CONSOLE}) {
    IoStatus s = flush_channel(unit);
    if (later.ok() && !s.ok()) later = s;
  }
  std::fflush(stdout);
  std::string msg = diagnostic(st);
  if (!msg.empty()) std::fprintf(stderr, "%s\n", msg.c_str());
  if (!later.ok()) std::fprintf(stderr, "%s\n", diagnostic(later).c_str());
  std::fflush(stderr);
  std::_Exit(1);
}
