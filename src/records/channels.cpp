#include "records/channels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "records/append.h"
#include "records/own_files.h"
#include "records/sha256.h"

namespace {

// An output channel hands its records to the file when the run ends a period (flush_outputs) and,
// to bound the buffer, whenever more than this has gathered; a period's records normally stay
// below it and so reach each file in one write.
constexpr std::size_t kFlushAt = 1024 * 1024;
// Read buffers start at least this large.
constexpr std::size_t kReadChunk = 64 * 1024;
// The largest file read as an input: far more than any valid input (a traffic file holds about
// 4 MB a year, and a file read on for all 74 airports under one code about 300 MB). A larger file
// is refused before it is read.
constexpr off_t kInputMax = off_t{1} << 30;

struct Channel {
  bool open = false;
  bool output = false;
  std::string name;
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;           // output channels only; read channels hold their file in `data`
  bool regular = false;  // output channel on a regular file (not the console or a device)
  std::string data;      // read channel: the whole file
  std::size_t pos = 0;   // read channel: start of the next record in `data`
  std::string buf;       // output channel: whole records not yet written
};

// Slots by unit number, up to the largest unit in use; only the units named in channels.h are
// channels.
constexpr std::size_t kSlots = TRACE_UNIT + 1;
static_assert(INPUT_UNIT < TRACE_UNIT && PERIOD_UNIT < TRACE_UNIT && SUMMARY_UNIT < TRACE_UNIT && CONSOLE < TRACE_UNIT);
std::array<Channel, kSlots>& table() {
  static std::array<Channel, kSlots> t = [] {
    std::array<Channel, kSlots> init;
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
  if (unit != INPUT_UNIT && unit != PERIOD_UNIT && unit != SUMMARY_UNIT && unit != TRACE_UNIT && unit != CONSOLE)
    bad_unit(unit, "is not a channel");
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

// Hand the buffer to the file descriptor as it is (the console, a device), looping over short writes.
IoStatus write_plain(int unit, Channel& c) {
  if (int e = write_all(c.fd, c.buf.data(), c.buf.size()))
    return IoStatus::failure(IoCode::write_failure, unit, c.name, e);
  return {};
}

// Append the buffer to a regular output file under the writers' lock, all of it or nothing
// (records/append.h), after moving characters left after its last line end to the side file.
IoStatus write_locked(int unit, Channel& c) {
  MovedTail moved;
  AppendStatus a = append_records(c.fd, c.name, c.buf, &moved);
  if (moved.count > 0) {
    std::fprintf(stderr, "cut record moved, unit %d, file %s: %lld characters after the last line end appended to %s\n",
                 unit, escaped(c.name).c_str(), static_cast<long long>(moved.count), escaped(moved.side).c_str());
    std::fflush(stderr);
  }
  if (a.ok()) return {};
  return IoStatus::failure(IoCode::write_failure, unit, c.name, a.errnum, a.what);
}

// Write the buffered records of `c` out; the buffer is empty afterwards, also after a failure.
IoStatus write_out(int unit, Channel& c) {
  if (c.buf.empty()) return {};
  IoStatus s = c.regular ? write_locked(unit, c) : write_plain(unit, c);
  c.buf.clear();
  return s;
}

// Read all of `fd` (of `size` bytes when opened) into *data. Returns 0, the errno of a failed
// read, EFBIG for a file that grew past kInputMax, or ENOMEM when there is no memory for it.
int slurp(int fd, std::size_t size, std::string* data) {
  try {
    std::size_t used = 0;
    data->resize(size + 1 < kReadChunk ? kReadChunk : size + 1);
    for (;;) {
      if (used == data->size()) {
        if (used > static_cast<std::size_t>(kInputMax)) return EFBIG;
        data->resize(2 * data->size());
      }
      ssize_t r = ::read(fd, data->data() + used, data->size() - used);
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (r == 0) break;
      used += static_cast<std::size_t>(r);
    }
    data->resize(used);
    return 0;
  } catch (const std::bad_alloc&) {
    std::string().swap(*data);
    return ENOMEM;
  }
}

// Why a file of mode `mode` opened on a channel with `access` cannot be used, or nullptr. Input
// files must be regular files (a FIFO would hang the read, a device never end); output files may
// also be character devices (/dev/null), which are written without the lock.
const char* refused_kind(mode_t mode, Access access) {
  if (S_ISREG(mode)) return nullptr;
  if (access == Access::append && S_ISCHR(mode)) return nullptr;
  return "not a regular file";
}

// Open `fname` for appending records as output channel `unit` into *fresh (fd, kind, identity).
IoStatus open_output(int unit, const std::string& fname, FileStatus status, Channel* fresh) {
  const Access access = Access::append;
  // Opened without blocking (a FIFO would wait for a reader), then checked for its kind, and for
  // reading too: the end of the file is checked before each append. Nothing in the file is
  // looked at or changed here: a run that writes nothing leaves it as it is.
  int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (status == FileStatus::unknown) flags |= O_CREAT;
  // Records never go through a symbolic link (it may lead into any file), except to a device.
  const bool to_device = output_link_to_device(fname);
  if (!to_device) flags |= O_NOFOLLOW;
  int fd = ::open(fname.c_str(), flags, 0666);
  if (fd < 0) {
    int e = errno;
    if (e == ELOOP) return IoStatus::failure(IoCode::open_failure, unit, fname, 0, kOutputLinkRefused);
    if (e == ENOENT && status == FileStatus::old) return IoStatus::failure(IoCode::not_found, unit, fname);
    struct stat st;
    if (e == ENXIO && ::stat(fname.c_str(), &st) == 0 && refused_kind(st.st_mode, access))
      return IoStatus::failure(IoCode::open_failure, unit, fname, 0, refused_kind(st.st_mode, access));
    if (e == EACCES) {
      int w = ::open(fname.c_str(), (flags & ~(O_RDWR | O_CREAT)) | O_WRONLY);
      if (w >= 0) {
        ::close(w);
        return IoStatus::failure(IoCode::open_failure, unit, fname, 0,
                                 "the file can be written but not read, and records are appended only to a file "
                                 "whose end can be checked");
      }
    }
    return IoStatus::failure(IoCode::open_failure, unit, fname, e);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return IoStatus::failure(IoCode::open_failure, unit, fname, e);
  }
  const char* why = refused_kind(st.st_mode, access);
  if (why == nullptr && to_device && !S_ISCHR(st.st_mode)) why = kOutputLinkRefused;
  if (why != nullptr) {
    ::close(fd);
    return IoStatus::failure(IoCode::open_failure, unit, fname, 0, why);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fresh->dev = st.st_dev;
  fresh->ino = st.st_ino;
  fresh->output = true;
  fresh->fd = fd;
  fresh->regular = S_ISREG(st.st_mode);
  return {};
}

// Take the whole input file `fname` into *fresh (its bytes and identity) for read channel `unit`.
IoStatus read_input(int unit, const std::string& fname, FileStatus status, Channel* fresh) {
  int fd = -1;
  IoStatus s = open_input_file(unit, fname, status, true, &fd);
  if (!s.ok()) return s;
  struct stat st;
  int e = ::fstat(fd, &st) == 0 ? slurp(fd, static_cast<std::size_t>(st.st_size), &fresh->data) : errno;
  ::close(fd);
  if (e == EFBIG)
    return IoStatus::failure(IoCode::open_failure, unit, fname, 0,
                             "larger than 1 GiB, far more than any input of the program: not read");
  if (e == ENOMEM)
    return IoStatus::failure(IoCode::open_failure, unit, fname, 0,
                             "not enough memory to read the file (" + std::to_string(st.st_size) + " bytes)");
  if (e != 0) return IoStatus::failure(IoCode::open_failure, unit, fname, e);
  fresh->dev = st.st_dev;
  fresh->ino = st.st_ino;
  return {};
}

std::vector<InputRead>& input_list() {
  static std::vector<InputRead> list;
  return list;
}

// Note what the open of read channel on `fname` gave: the size and digest of `data`, the very
// bytes its records are read from, or why it failed. A file already noted with the same outcome
// is not noted again.
void note_input(const std::string& fname, const IoStatus& s, const std::string& data) {
  InputRead r;
  r.file = fname;
  if (s.ok()) {
    r.size = data.size();
    r.sha256 = sha256_of(data);
    if (r.sha256.empty()) r.error = std::strerror(ENOMEM);
  } else {
    r.error = s.code == IoCode::not_found ? std::strerror(ENOENT) : failure_reason(s);
  }
  std::vector<InputRead>& list = input_list();
  for (const InputRead& d : list)
    if (d.file == r.file && d.size == r.size && d.sha256 == r.sha256 && d.error == r.error) return;
  list.push_back(std::move(r));
}

}  // namespace

const std::vector<InputRead>& inputs_read() { return input_list(); }

IoStatus open_channel(int unit, std::string_view name, FileStatus status, Access access) {
  if (unit == CONSOLE) bad_unit(unit, "is the console and cannot be opened");
  Channel& c = slot(unit);
  std::string fname(name);
  // A name with a NUL byte (from an airport code, say) would open the file named by the bytes
  // before it.
  if (fname.find('\0') != std::string::npos)
    return IoStatus::failure(IoCode::open_failure, unit, fname, 0, "a file name cannot hold a NUL byte");
  if (c.open) {
    if (same_name(c.name, name)) return {};
    struct stat st;
    if (::stat(fname.c_str(), &st) == 0 && st.st_dev == c.dev && st.st_ino == c.ino) return {};
    IoStatus s = close_channel(unit);
    if (!s.ok()) return s;
  }
  Channel fresh;
  fresh.name = fname;
  if (access == Access::read) {
    IoStatus s = read_input(unit, fname, status, &fresh);
    note_input(fname, s, fresh.data);
    if (!s.ok()) return s;
  } else {
    IoStatus s = open_output(unit, fname, status, &fresh);
    if (!s.ok()) return s;
  }
  fresh.open = true;
  c = std::move(fresh);
  return {};
}

IoStatus open_input_file(int unit, const std::string& name, FileStatus status, bool bounded, int* fd) {
  *fd = -1;
  if (name.find('\0') != std::string::npos)
    return IoStatus::failure(IoCode::open_failure, unit, name, 0, "a file name cannot hold a NUL byte");
  int f = ::open(name.c_str(),
                 O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (status == FileStatus::unknown ? O_CREAT : 0), 0666);
  if (f < 0) {
    const int e = errno;
    if (e == ENOENT && status == FileStatus::old) return IoStatus::failure(IoCode::not_found, unit, name);
    struct stat st;
    if (e == ENXIO && ::stat(name.c_str(), &st) == 0 && refused_kind(st.st_mode, Access::read))
      return IoStatus::failure(IoCode::open_failure, unit, name, 0, refused_kind(st.st_mode, Access::read));
    return IoStatus::failure(IoCode::open_failure, unit, name, e);
  }
  struct stat st;
  if (::fstat(f, &st) != 0) {
    const int e = errno;
    ::close(f);
    return IoStatus::failure(IoCode::open_failure, unit, name, e);
  }
  const char* why = refused_kind(st.st_mode, Access::read);
  if (why == nullptr && bounded && st.st_size > kInputMax)
    why = "larger than 1 GiB, far more than any input of the program: not read";
  if (why != nullptr) {
    ::close(f);
    return IoStatus::failure(IoCode::open_failure, unit, name, 0, why);
  }
  ::fcntl(f, F_SETFL, ::fcntl(f, F_GETFL) & ~O_NONBLOCK);
  *fd = f;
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
  for (int unit : {INPUT_UNIT, PERIOD_UNIT, SUMMARY_UNIT, TRACE_UNIT, CONSOLE}) {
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
  for (int unit : {PERIOD_UNIT, SUMMARY_UNIT, TRACE_UNIT, CONSOLE}) {
    IoStatus s = flush_channel(unit);
    if (first.ok() && !s.ok()) first = s;
  }
  return first;
}

IoStatus append_to_file(int unit, const std::string& name, std::string_view text) {
  Channel c;
  c.name = name;
  IoStatus s = open_output(unit, name, FileStatus::unknown, &c);
  if (!s.ok()) return s;
  c.buf.assign(text);
  s = write_out(unit, c);
  if (::close(c.fd) != 0 && s.ok()) s = IoStatus::failure(IoCode::write_failure, unit, name, errno);
  return s;
}

bool channel_is_open(int unit) { return slot(unit).open; }

bool output_file_identity(int unit, dev_t* dev, ino_t* ino) {
  const Channel& c = slot(unit);
  if (!c.open || !c.output || !c.regular) return false;
  *dev = c.dev;
  *ino = c.ino;
  return true;
}

std::string channel_file(int unit) { return slot(unit).name; }
