/*
 * Turns the merge's sessions into journal lines and back, and works out from them which stretch of
 * the target belongs to a part. The three line builders make the text that note_journal appends
 * and flushes; read_journal loads the file and parse_journal replays its lines in file order into
 * a Journal. Order carries meaning: a "wrote" line completes the session started last for its
 * part, and vouched_bytes walks the sessions in the order they were noted.
 */
#include "merge/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "records/append.h"
#include "records/read_all.h"

namespace {

// The blank-separated fields of `line`.
std::vector<std::string_view> fields_of(std::string_view line) {
  // Two blanks in a row give an empty field, which number() refuses, so the spacing of an entry
  // has to be exact.
  std::vector<std::string_view> f;
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    f.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return f;
}

// `text` as a whole number of digits alone (a leading minus allowed for signed ones).
template <typename T>
bool number(std::string_view text, T* v) {
  if (text.empty()) return false;
  // The parse must reach the end of the text: "12x" stops at the x and is refused, as is a value
  // too large for T.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *v);
  return ec == std::errc() && end == text.data() + text.size();
}

void parse_line(std::string_view line, Journal* j) {
  const std::vector<std::string_view> f = fields_of(line);
  int n = 0;
  if (f.size() < 2 || !number(f[1], &n) || n < 1) return;
  Session s;
  if (f[0] == "start" && (f.size() == 7 || f.size() == 6)) {
    // "start N OFFSET FROM COUNT DEV INO"; the earlier form had no COUNT.
    const bool with_count = f.size() == 7;
    // Index of DEV, with INO right after it: fields 5 and 6 of a seven-field line, 4 and 5 of a
    // six-field one.
    const std::size_t d = with_count ? 5 : 4;
    if (!number(f[2], &s.offset) || !number(f[3], &s.from) || !number(f[d], &s.dev) || !number(f[d + 1], &s.ino))
      return;
    if (with_count && !number(f[4], &s.count)) return;
    j->parts[n].sessions.push_back(s);
  } else if (f[0] == "wrote" && f.size() == 4) {
    long long offset = 0, wrote = 0;
    if (!number(f[2], &offset) || !number(f[3], &wrote) || wrote < 0) return;
    // Looked up with find, since indexing the map would create an empty entry for a part that
    // never started.
    auto it = j->parts.find(n);
    if (it == j->parts.end() || it->second.sessions.empty()) return;
    Session& last = it->second.sessions.back();
    // The first count noted for a session stands; a later "wrote" line for the same offset changes
    // nothing.
    if (last.offset == offset && last.wrote < 0) last.wrote = wrote;
  } else if (f[0] == "done" && f.size() == 3) {
    long long end = 0;
    if (number(f[2], &end)) j->parts[n].done = true;
  }
}

}  // namespace

Journal parse_journal(std::string_view text) {
  Journal j;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;  // cut while it was written
    parse_line(text.substr(at, end - at), &j);
    at = end + 1;
  }
  return j;
}

bool read_journal(const std::string& path, Journal* j, std::string* why) {
  *j = Journal{};
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file check below then
  // refuses; O_NOFOLLOW makes a symbolic link at the path fail to open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    *why = "cannot read the journal " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *why = "cannot read the journal " + path + ": not a regular file";
    return false;
  }
  std::string text;
  const int e = read_to_end(fd, &text);
  ::close(fd);
  if (e != 0) {
    *why = "cannot read the journal " + path + ": " + std::strerror(e);
    return false;
  }
  *j = parse_journal(text);
  return true;
}

std::string start_line(int part, const Session& s) {
  return "start " + std::to_string(part) + " " + std::to_string(s.offset) + " " + std::to_string(s.from) + " " +
         std::to_string(s.count) + " " + std::to_string(s.dev) + " " + std::to_string(s.ino) + "\n";
}

std::string wrote_line(int part, long long offset, long long wrote) {
  return "wrote " + std::to_string(part) + " " + std::to_string(offset) + " " + std::to_string(wrote) + "\n";
}

std::string done_line(int part, long long end) {
  return "done " + std::to_string(part) + " " + std::to_string(end) + "\n";
}

bool note_journal(const std::string& path, const std::string& line, std::string* why) {
  // Read access is needed besides O_APPEND because the file's last byte is read back below.
  const int fd =
      ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, 0666);
  int e = fd < 0 ? errno : 0;
  struct stat st;
  if (e == 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) e = fd < 0 ? errno : EINVAL;
  std::string text = line;
  if (e == 0 && st.st_size > 0) {
    char last = '\n';
    // A line cut by a kill is ended as no entry can be (its last field is no number), so that it
    // stays out of the journal's meaning.
    if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') text.insert(0, " cut\n");
  }
  if (e == 0) e = write_all(fd, text.data(), text.size());
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (fd >= 0 && ::close(fd) != 0 && e == 0) e = errno;
  // st still holds the size from before the write, so 0 means the file was new or empty.
  if (e == 0 && st.st_size == 0) {
    // A journal just made: its name is made durable too, in its folder.
    const std::size_t slash = path.rfind('/');
    // "a/j" gives "a", "/j" gives "/", and a bare "j" gives ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
      ::fsync(d);
      ::close(d);
    }
  }
  if (e != 0) {
    *why = "cannot write the journal " + path + ": " + (e == EINVAL ? "not a regular file" : std::strerror(e));
    return false;
  }
  return true;
}

// Sessions at offset 100 from 0 that wrote 30, then at 130 from 30 that wrote 20, join into offset
// 100, from 0, length 50. A third at offset 200 from 50 breaks the run, and the result restarts
// there with only its own bytes. Without sessions the length is 0 and known stays true.
Vouched vouched_bytes(const PartEntry& e) {
  Vouched v;
  bool any = false;
  for (const Session& s : e.sessions) {
    const bool follows = any && v.known && s.offset == v.offset + v.length && s.from == v.from + v.length;
    if (!follows) v = Vouched{s.offset, s.from, 0, true};
    any = true;
    // The length stays at what the earlier sessions of the run wrote, and with known false the
    // next session cannot join, so it begins a new run.
    if (s.wrote < 0) {
      v.known = false;
    } else if (v.known) {
      v.length += s.wrote;
    }
  }
  return v;
}
