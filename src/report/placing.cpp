/*
 * Puts files into a folder by renames and reverses the finished steps when one fails. keep_earlier
 * has to run first, because a replacing rename drops the old file's name and the undo needs the
 * second name it made. move_into_place then goes forward through folders, files and the finish
 * call, with the text in `failed` stopping each later stage. The undo walks back over what was
 * recorded on the way, and `left` collects whatever could not be reversed.
 */
#include "report/placing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

#include "records/keep_files.h"
#include "records/status.h"
#include "report/staging.h"

namespace fs = std::filesystem;

bool keep_earlier(const std::vector<std::string>& paths, std::vector<std::string>* earlier,
                  std::vector<std::string>* made, std::string* error) {
  // Paths on one mount share a staging folder, since neither a hard link nor a rename can cross
  // mounts.
  std::map<MountId, std::string> kept;  // mount -> files folder there
  earlier->assign(paths.size(), "");
  for (std::size_t k = 0; k < paths.size(); ++k) {
    const std::string folder = fs::path(paths[k]).parent_path().string();
    MountId key;
    if (!mount_of(folder, &key, error)) return false;
    auto at = kept.find(key);
    if (at == kept.end()) {
      std::string holder, inner;
      if (!make_staging_folder(folder, &holder, &inner, error)) return false;
      // Listed before any file goes in, so the caller can still remove the folder when a later
      // path fails.
      made->push_back(holder);
      at = kept.emplace(key, inner).first;
    }
    // The index keeps names apart when files from different folders share a base name.
    const std::string aside = (fs::path(at->second) / ("earlier-" + std::to_string(k))).string();
    // A second name for the same file keeps it as it is; a copy only where links are refused.
    if (::link(paths[k].c_str(), aside.c_str()) != 0 && !copy_new_file(paths[k], aside, error)) {
      *error = "cannot keep the earlier file " + escaped(paths[k]) + " until the report is in place: " + *error;
      return false;
    }
    (*earlier)[k] = aside;
  }
  return true;
}

bool move_into_place(const Placement& p, bool* refused, std::string* error) {
  *refused = false;
  std::string failed;
  std::vector<std::string> made;  // the folders this report made, parents first
  for (const std::string& d : p.folders) {
    const std::string path = (fs::path(p.out) / d).string();
    if (::mkdir(path.c_str(), 0777) == 0) {
      made.push_back(path);
      continue;
    }
    // Saved at once, because the stat call below may overwrite errno before the message is built.
    const int e = errno;
    struct stat st;
    // A folder that was already there is accepted but not added to `made`, so the undo never tries
    // to remove it.
    if (e == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    failed = "cannot create folder " + escaped(path) + ": " + std::strerror(e);
    break;
  }

  // Each file moved in is known by its device and inode, so that undoing touches only it.
  std::vector<struct stat> moved_file(p.moves.size());
  std::size_t moved = 0;
  // A break skips the increment, so `moved` counts only completed moves: if index 2 fails, the
  // undo handles 1, then 0. If only finish fails, it handles all of them.
  for (; failed.empty() && moved < p.moves.size(); ++moved) {
    const FileMove& m = p.moves[moved];
    // Taken before the rename, which keeps device and inode but removes the name `from`.
    if (::lstat(m.from.c_str(), &moved_file[moved]) != 0) {
      failed = "cannot look at " + escaped(m.from) + ": " + std::strerror(errno);
      break;
    }
    if (m.replace) {
      if (std::rename(m.from.c_str(), m.to.c_str()) == 0) continue;
      failed = "cannot rename " + escaped(m.from) + " to " + escaped(m.to) + ": " + std::strerror(errno);
      break;
    }
    bool existed = false;
    std::string why;
    if (rename_no_replace(m.from, m.to, &existed, &why)) continue;
    *refused = existed;
    failed = existed ? escaped(m.to) + " appeared while the report was written; it is left as it is" : escaped(why);
    break;
  }
  if (failed.empty() && p.finish(&failed)) return true;

  // Undone in the reverse order: what could not be undone is named, and the manifest, which lists
  // both contents of every name, then stays as it is.
  std::string left;
  for (std::size_t j = moved; j-- > 0;) {
    const FileMove& m = p.moves[j];
    struct stat st;
    if (::lstat(m.to.c_str(), &st) != 0 || st.st_dev != moved_file[j].st_dev || st.st_ino != moved_file[j].st_ino) {
      left += "\n  " + escaped(m.to) + ": no longer the file this report moved there; left as it is";
      continue;
    }
    // For a replaced file, one rename puts the earlier file back over the new one, so `to` is
    // never without a file.
    const std::string& back_from = m.replace ? m.earlier : m.to;
    const std::string& back_to = m.replace ? m.to : m.from;
    if (std::rename(back_from.c_str(), back_to.c_str()) != 0)
      left += "\n  " + escaped(m.to) + ": cannot put back: " + std::strerror(errno);
  }
  // Children go before their parents, as rmdir takes only empty folders; one that gained another
  // file stays and is named in `left`.
  for (std::size_t j = made.size(); j-- > 0;)
    if (::rmdir(made[j].c_str()) != 0) left += "\n  " + escaped(made[j]) + ": cannot remove: " + std::strerror(errno);
  if (left.empty()) {
    const bool back = p.earlier_manifest.empty() ? ::unlink(p.manifest.c_str()) == 0
                                                 : std::rename(p.earlier_manifest.c_str(), p.manifest.c_str()) == 0;
    if (!back) left += "\n  " + escaped(p.manifest) + ": cannot put back: " + std::strerror(errno);
  }
  *error = failed + "; the report folder " + escaped(p.out);
  if (left.empty())
    *error += " is as it was before this report";
  else
    *error += " could not be put back whole:" + left +
              "\nwhat is left of the report is in the folder's manifest; the next report replaces it";
  return false;
}
