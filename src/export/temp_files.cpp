#include "export/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* kMark = ".rwytoll-export.";

// The folder of `target` and the name its temporary files begin with.
void temp_parts(const std::string& target, std::string* dir, std::string* prefix) {
  const fs::path t(target);
  *dir = t.has_parent_path() ? t.parent_path().string() : ".";
  *prefix = "." + t.filename().string() + kMark;
}

// Whether `name` is `prefix` and six more characters of a mkstemp name.
bool is_temp_name(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

}  // namespace

namespace {

// Six characters for a temporary name, different for each try of this process.
std::string six_characters(unsigned seed) {
  static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out(6, '0');
  for (char& c : out) {
    c = alphabet[seed % 62];
    seed /= 62;
  }
  return out;
}

// Give the open file `fd`, which has no name yet, the name `prefix` + six characters in `dir`:
// linked in only after it is locked, so that no moment exists in which a file of that name is
// unlocked while its export lives. False with errno when the file system cannot (no O_TMPFILE
// there, or no /proc) or no free name was found.
bool link_unnamed(int fd, const std::string& dir, const std::string& prefix, std::string* named) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const unsigned base = static_cast<unsigned>(::getpid()) * 7919u + static_cast<unsigned>(::time(nullptr));
  for (unsigned tries = 0; tries < 100; ++tries) {
    *named = (fs::path(dir) / (prefix + six_characters(base + tries * 104729u))).string();
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named->c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

bool create_temp_file(const std::string& target, TempFile* t, std::string* error) {
  std::string dir, prefix;
  temp_parts(target, &dir, &prefix);
  // Where the file system allows it, the file is made without a name, locked, then linked in
  // under its own name: a temporary file of that name that is not locked is one whose export is
  // gone, with no gap in which a kill leaves one that no later export recognises.
  const int unnamed = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (unnamed >= 0) {
    std::string named;
    if (::flock(unnamed, LOCK_EX | LOCK_NB) == 0 && link_unnamed(unnamed, dir, prefix, &named)) {
      t->path = named;
      t->fd = unnamed;
      return true;
    }
    const int e = errno;
    ::close(unnamed);
    if (e != ENOENT && e != EPERM && e != EXDEV && e != EOPNOTSUPP) {
      *error = "cannot create a file in " + dir + ": " + std::strerror(e);
      return false;
    }
    // No /proc, or a link the file system refuses: made under a temporary name below.
  }
  // Made under a name no cleanup looks at, locked, then given its own name (a kill between the
  // two leaves a ".NAME.new.XXXXXX" file, which only a file system without unnamed files risks).
  std::string made = (fs::path(dir) / ("." + fs::path(target).filename().string() + ".new.XXXXXX")).string();
  const int fd = ::mkostemp(made.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot create a file in " + dir + ": " + std::strerror(errno);
    return false;
  }
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);  // the permissions of an ordinary new file, not mkstemp's 0600
  int e = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  std::string named;
  if (e == 0) {
    named = (fs::path(dir) / (prefix + made.substr(made.size() - 6))).string();
    bool placed = false;
    for (int tries = 0; !placed && tries < 100; ++tries) {
      if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, named.c_str(), RENAME_NOREPLACE) == 0) {
        placed = true;
      } else if (errno == EEXIST) {
        // Another export's file has these six characters: try others.
        std::snprintf(named.data() + named.size() - 6, 7, "%06x", static_cast<unsigned>(::getpid() + tries) & 0xffffff);
      } else {
        break;
      }
    }
    if (!placed) e = errno != 0 ? errno : EEXIST;
  }
  if (e != 0) {
    ::unlink(made.c_str());
    ::close(fd);
    *error = "cannot create a file in " + dir + ": " + std::strerror(e);
    return false;
  }
  t->path = named;
  t->fd = fd;
  return true;
}

void close_temp_file(TempFile* t) {
  if (t->fd >= 0) ::close(t->fd);
  t->fd = -1;
}

int remove_stale_temp_files(const std::string& target) {
  std::string dir, prefix;
  temp_parts(target, &dir, &prefix);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  int removed = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (!is_temp_name(name, prefix)) continue;
    const std::string path = (fs::path(dir) / name).string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // Unlocked: its export is gone. The lock is held while it is removed, so that no export can
    // take the file meanwhile (none would: a live one holds its own).
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(d);
  return removed;
}
