/*
 * Makes, finds and removes the temporary folders a report is built in, and brings finished files
 * onto the mount they are meant for. Each folder holds a stamp and an inner folder for the files;
 * the stamp is written first and taken away last, so a folder left by a killed run can be told
 * from one of the user's. Before a new report, such leftovers can be cleared from the output
 * folder. Files bound for another mount are copied to a second staging folder there, since a
 * rename cannot cross mounts.
 */
#include "report/staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "records/keep_files.h"
#include "records/status.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = ".rwytoll-report-new.";
constexpr const char* kStamp = ".rwytoll-report-stamp";
constexpr const char* kFiles = "files";
// The text is compared byte for byte, so after a change to it the folders stamped with the old
// text are no longer recognised and stay.
constexpr const char* kStampText =
    "rwytoll-report: the folder a report is built in; the next report of this folder removes it\n";

// The six further characters are those mkdtemp puts in place of XXXXXX in make_staging_folder; the
// two places have to agree.
bool is_staging_name(const std::string& name) {
  const std::size_t n = std::strlen(kPrefix);
  return name.size() == n + 6 && name.compare(0, n, kPrefix) == 0;
}

// Whether `dir` holds the stamp, as a regular file with exactly its text.
bool stamped(const fs::path& dir) {
  std::string why;
  return target_state((dir / kStamp).string(), kStampText, &why) == TargetState::same;
}

// Whether `dir` is what a report killed while making it leaves: empty, or holding nothing but the
// start of its stamp. Removing it loses nothing.
bool unfinished(const fs::path& dir) {
  // An error while listing gives false, so a folder that cannot be read to its end is kept.
  std::error_code ec;
  std::vector<std::string> names;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) return false;
  if (names.empty()) return true;
  if (names.size() != 1 || names[0] != kStamp) return false;
  // lstat does not follow a link, so a symbolic link with the stamp's name is not taken for a
  // stamp. A file as long as the full text or longer is no partial stamp and is left to stamped().
  struct stat st;
  const std::string stamp = (dir / kStamp).string();
  if (::lstat(stamp.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size >= static_cast<off_t>(std::strlen(kStampText)))
    return false;
  std::string why;
  // Only as much of the text as the file is long is compared: a stamp cut off after 10 bytes must
  // equal the first 10 bytes of kStampText.
  return target_state(stamp, std::string_view(kStampText, static_cast<std::size_t>(st.st_size)), &why) ==
         TargetState::same;
}

}  // namespace

bool make_staging_folder(const std::string& in, std::string* folder, std::string* files, std::string* error) {
  // mkdtemp writes the final name into this string, so `made` holds the real path afterwards.
  std::string made = (fs::path(in) / (std::string(kPrefix) + "XXXXXX")).string();
  if (::mkdtemp(made.data()) == nullptr) {
    *error = "cannot create a folder in " + escaped(in) + ": " + std::strerror(errno);
    return false;
  }
  bool existed = false;
  std::string why;
  const std::string inner = (fs::path(made) / kFiles).string();
  // The stamp comes before the inner folder, so a run killed at any point here leaves a folder
  // that is empty, partly stamped or stamped, all of which remove_stale_staging knows. The inner
  // folder gets its mode from the umask, while mkdtemp makes the outer one for the owner alone.
  if (!write_new_file((fs::path(made) / kStamp).string(), kStampText, &existed, &why) ||
      ::mkdir(inner.c_str(), 0777) != 0) {
    *error = why.empty() ? "cannot create a folder in " + escaped(made) + ": " + std::strerror(errno) : escaped(why);
    remove_staging(made);
    return false;
  }
  *folder = made;
  *files = inner;
  return true;
}

bool remove_staging(const std::string& folder) {
  // The stamp goes last, so that a removal that is cut short leaves a folder still known.
  std::error_code ec;
  // The entries are collected first because removing them while the iterator runs could upset the
  // listing.
  std::vector<fs::path> entries;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().filename() != kStamp) entries.push_back(it->path());
  for (const fs::path& p : entries) fs::remove_all(p, ec);
  fs::remove(fs::path(folder) / kStamp, ec);
  // fs::remove takes only an empty folder, so anything left inside makes the result false, as does
  // a folder that did not exist.
  return fs::remove(folder, ec) && !ec;
}

int remove_stale_staging(const std::string& out) {
  std::vector<fs::path> stale;
  std::error_code ec;
  // The walk goes into subfolders because copy_across_file_systems may have made staging folders
  // deep inside `out`. An error ends the walk, but what was found until then is still removed.
  for (auto it = fs::recursive_directory_iterator(out, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // is_directory follows links, hence the second test: a link to a folder is passed over.
    if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
    if (!is_staging_name(it->path().filename().string())) continue;
    it.disable_recursion_pending();
    if (stamped(it->path()) || unfinished(it->path())) stale.push_back(it->path());
  }
  int removed = 0;
  for (const fs::path& p : stale)
    if (remove_staging(p.string())) ++removed;
  return removed;
}

bool mount_of(const std::string& path, MountId* id, std::string* error) {
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &sx) != 0) {
    *error = "cannot look at " + escaped(path) + ": " + std::strerror(errno);
    return false;
  }
  // Without the mask bit the kernel gave no mount id, and 0 leaves the device number alone to
  // decide. The id matters for bind mounts, which share a device but still refuse a rename between
  // them.
  const std::uint64_t mount = (sx.stx_mask & STATX_MNT_ID) != 0 ? sx.stx_mnt_id : 0;
  *id = {static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)), mount};
  return true;
}

bool copy_new_file(const std::string& from, const std::string& to, std::string* error) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = "cannot read " + escaped(from) + ": " + std::strerror(errno);
    return false;
  }
  // O_EXCL makes the open fail when anything has this name already, so the unlink after an error
  // can only concern a file created here.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    *error = "cannot create " + escaped(to) + ": " + std::strerror(errno);
    ::close(in);
    return false;
  }
  std::vector<char> buf(1 << 16);
  int e = 0;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      e = errno;
      break;
    }
    if (n == 0) break;
    // write may take fewer bytes than asked: of 65536 bytes a first call may take 40000, and the
    // next goes on with the other 25536.
    for (ssize_t at = 0; at < n && e == 0;) {
      const ssize_t w = ::write(out, buf.data() + at, static_cast<std::size_t>(n - at));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0)
        e = errno;
      else
        at += w;
    }
    if (e != 0) break;
  }
  // fsync and close can bring up write errors that the write calls did not report; the first error
  // met is the one kept.
  if (e == 0 && ::fsync(out) != 0) e = errno;
  if (::close(out) != 0 && e == 0) e = errno;
  ::close(in);
  if (e != 0) {
    ::unlink(to.c_str());  // the copy this call made, and nothing else
    *error = "cannot write " + escaped(to) + ": " + std::strerror(e);
    return false;
  }
  return true;
}

bool copy_across_file_systems(const std::string& staged, const std::string& out,
                              const std::vector<ManifestEntry>& files, std::vector<std::string>* from,
                              std::vector<std::string>* foreign, std::string* error) {
  MountId home, there;
  if (!mount_of(staged, &home, error)) return false;
  std::map<MountId, std::string> copies;  // mount -> the files folder of its staging folder
  for (std::size_t k = 0; k < files.size(); ++k) {
    fs::path place = (fs::path(out) / files[k].name).parent_path();
    struct stat st;
    // The target's folder may not exist yet, so the search goes up to the nearest one that does: a
    // folder created below it will be on the same mount.
    while (::stat(place.c_str(), &st) != 0 && place.has_parent_path() && place != place.parent_path())
      place = place.parent_path();
    if (!mount_of(place.string(), &there, error)) return false;
    if (there == home) continue;
    auto at = copies.find(there);
    if (at == copies.end()) {
      std::string folder, inner;
      if (!make_staging_folder(place.string(), &folder, &inner, error)) return false;
      // Recorded at once, so that the caller knows of the folder even when a later copy fails.
      foreign->push_back(folder);
      at = copies.emplace(there, inner).first;
    }
    // The index as name keeps files of the same name from different subfolders apart in one flat
    // folder. `from` has to be parallel to `files`, and its entry is changed only after the copy
    // succeeded.
    const std::string copy = (fs::path(at->second) / std::to_string(k)).string();
    if (!copy_new_file((*from)[k], copy, error)) return false;
    (*from)[k] = copy;
  }
  return true;
}
