#include "report/manifest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "records/keep_files.h"
#include "records/sha256.h"
#include "records/status.h"
#include "report/placing.h"
#include "report/staging.h"

namespace fs = std::filesystem;

namespace {

// read_manifest demands this text byte for byte at the start, so after a change of wording the
// manifests already written would be refused.
const char kHeading[] =
    "# rwytoll-report: files the reports wrote in this folder (SHA-256, size in bytes, name); a later "
    "report replaces only these, and only while unchanged\n";

// A space stays as it is, because the name is the last field of its line. "a%b" becomes "a%25b"
// and a line feed becomes %0A, so a name cannot break its line.
std::string encode(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c > 0x7e || c == '%') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool decode(const std::string& text, std::string* name) {
  name->clear();
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '%') {
      *name += text[k];
      continue;
    }
    if (k + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[k + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[k + 2])))
      return false;
    *name += static_cast<char>(std::stoi(text.substr(k + 1, 2), nullptr, 16));
    k += 2;
  }
  return !name->empty();
}

bool parse_entry(const std::string& line, ManifestEntry* e) {
  const std::size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
  // The digest must fill exactly 64 characters and the size at least one. Later spaces belong to
  // the name.
  if (a != 64 || b == std::string::npos || b == a + 1) return false;
  e->sha256 = line.substr(0, a);
  if (e->sha256.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
  const std::string size = line.substr(a + 1, b - a - 1);
  // At most 19 digits means at most 9999999999999999999, which fits 64 bits (up to about 1.8e19),
  // so stoull cannot throw.
  if (size.size() > 19 || size.find_first_not_of("0123456789") != std::string::npos) return false;
  e->size = std::stoull(size);
  return decode(line.substr(b + 1), &e->name);
}

// What stands at `path`: whether it is a regular file (not a link) and, when it is, its size.
bool regular_file(const std::string& path, std::uint64_t* size) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// Whether the file at `path` is one the manifest lists, as it left it; *match is then that entry.
bool unchanged(const std::string& path, const std::string& name, const std::vector<ManifestEntry>& old,
               const ManifestEntry** match = nullptr) {
  std::uint64_t size = 0;
  if (!regular_file(path, &size)) return false;
  std::string hex;
  for (const ManifestEntry& e : old) {
    if (e.name != name || e.size != size) continue;
    // The file is read at most once, and only after a listed size agrees, even when several
    // entries carry its name.
    if (hex.empty()) {
      std::uint64_t n = 0;
      if (!sha256_file(path, &n, &hex).empty() || n != size) return false;
    }
    // Another entry of the same name may still fit: an interrupted move leaves both contents
    // listed.
    if (hex != e.sha256) continue;
    if (match != nullptr) *match = &e;
    return true;
  }
  return false;
}

// Write the manifest of `out` anew: into a file of a free name beside it, then renamed onto it.
bool write_manifest(const fs::path& out, const std::vector<ManifestEntry>& entries, std::string* error) {
  const std::string target = (out / REPORT_MANIFEST).string();
  // mkstemp fills in the six X. The file lies in the same folder, so the rename replaces the
  // manifest in one step and a reader sees the old text or the new, not a mixture.
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *error = "cannot create a file in " + escaped(out.string()) + ": " + std::strerror(errno);
    return false;
  }
  // umask tells the old mask only by setting a new one, so it is set to 0 and put back at once.
  // With a mask of 022 the file gets 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);  // the permissions of an ordinary new file, not mkstemp's 0600
  const std::string text = manifest_text(entries);
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
    *error = "cannot write " + escaped(target) + ": " + std::strerror(errno);
    ::unlink(temp.c_str());  // the file made just now
    return false;
  }
  return true;
}

}  // namespace

std::string manifest_text(const std::vector<ManifestEntry>& entries) {
  std::string out = kHeading;
  for (const ManifestEntry& e : entries) out += e.sha256 + " " + std::to_string(e.size) + " " + encode(e.name) + "\n";
  return out;
}

bool read_manifest(const std::string& out, std::vector<ManifestEntry>* entries, std::string* error) {
  entries->clear();
  const std::string path = (fs::path(out) / REPORT_MANIFEST).string();
  std::uint64_t size = 0;
  struct stat st;
  // Only a missing file means an empty manifest; after another lstat error the check below refuses
  // the path.
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
  std::string text, why;
  if (!regular_file(path, &size)) {
    *error = escaped(path) +
             " is in the way: it is not a regular file, so not the manifest of a report; "
             "nothing was written";
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = "cannot read " + escaped(path) + ": " + std::strerror(errno);
    return false;
  }
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  bool ok = text.starts_with(kHeading);
  for (std::size_t at = ok ? sizeof kHeading - 1 : 0; ok && at < text.size();) {
    const std::size_t eol = text.find('\n', at);
    ManifestEntry e;
    ok = eol != std::string::npos && parse_entry(text.substr(at, eol - at), &e);
    if (ok) entries->push_back(std::move(e));
    // When no line end was found, eol + 1 wraps to 0, but ok is false by then and the loop ends.
    at = eol + 1;
  }
  if (!ok) {
    *error = escaped(path) +
             " is in the way: it is not the manifest of a report; nothing was written; move it "
             "away or choose another --out";
    // Entries read before the bad line are dropped, so the caller gets no partial list.
    entries->clear();
  }
  return ok;
}

bool place_report(const std::string& staged, const std::string& out, const std::vector<ManifestEntry>& old,
                  bool* refused, std::string* error) {
  *refused = false;
  std::vector<std::string> folders;
  std::vector<ManifestEntry> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(staged, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = fs::relative(it->path(), staged).generic_string();
    if (it->is_directory()) {
      folders.push_back(name);
      continue;
    }
    ManifestEntry e{name, 0, ""};
    const std::string why = sha256_file(it->path().string(), &e.size, &e.sha256);
    if (!why.empty()) {
      *error = "cannot read " + escaped(it->path().string()) + ": " + why;
      return false;
    }
    files.push_back(std::move(e));
  }
  if (ec) {
    *error = "cannot read folder " + escaped(staged) + ": " + ec.message();
    return false;
  }
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end(), [](const ManifestEntry& a, const ManifestEntry& b) { return a.name < b.name; });

  // Everything in the way is found before anything is written.
  std::string in_way;
  for (const std::string& d : folders) {
    const fs::path target = fs::path(out) / d;
    if (fs::exists(fs::symlink_status(target, ec)) && !fs::is_directory(target, ec))
      in_way += "\n  " + escaped(target.string()) + ": the report puts a folder there";
  }
  std::vector<bool> replace(files.size(), false);
  for (std::size_t k = 0; k < files.size(); ++k) {
    const fs::path target = fs::path(out) / files[k].name;
    if (!fs::exists(fs::symlink_status(target, ec))) continue;
    replace[k] = unchanged(target.string(), files[k].name, old);
    if (replace[k]) continue;
    const bool listed =
        std::any_of(old.begin(), old.end(), [&](const ManifestEntry& e) { return e.name == files[k].name; });
    in_way += "\n  " + escaped(target.string()) +
              (listed ? ": changed since a report wrote it" : ": not written by a report (it is not in its manifest)");
  }
  if (!in_way.empty()) {
    *refused = true;
    *error = "files in the way of the report in " + escaped(out) +
             ", which never replaces a file it did not write:" + in_way +
             "\nnothing was written; move them away or choose another --out";
    fs::remove_all(staged, ec);
    return false;
  }

  // Every move is a rename within one file system: a file whose folder lies on another file
  // system than `staged` is copied there first, before anything moves, so that a copy that fails
  // (a full disk there) leaves the report folder as it was.
  std::vector<std::string> from(files.size());
  for (std::size_t k = 0; k < files.size(); ++k) from[k] = (fs::path(staged) / files[k].name).string();
  std::vector<std::string> foreign;  // the staging folders made on other file systems and for earlier files
  auto drop_foreign = [&] {
    for (const std::string& f : foreign) remove_staging(f);
  };
  if (!copy_across_file_systems(staged, out, files, &from, &foreign, error)) {
    drop_foreign();
    return false;
  }

  // The earlier files this report replaces, and the manifest, are kept aside until the report
  // is whole, so that a step that fails part way can put the folder back as it was.
  Placement place{out, folders, {}, (fs::path(out) / REPORT_MANIFEST).string(), "", {}};
  std::vector<std::string> replaced;
  for (std::size_t k = 0; k < files.size(); ++k) {
    place.moves.push_back({from[k], (fs::path(out) / files[k].name).string(), replace[k], ""});
    if (replace[k]) replaced.push_back(place.moves.back().to);
  }
  struct stat st;
  const bool had_manifest = ::lstat(place.manifest.c_str(), &st) == 0;
  if (had_manifest) replaced.push_back(place.manifest);
  std::vector<std::string> earlier;
  if (!keep_earlier(replaced, &earlier, &foreign, error)) {
    drop_foreign();
    return false;
  }
  for (std::size_t k = 0, at = 0; k < files.size(); ++k)
    if (replace[k]) place.moves[k].earlier = earlier[at++];
  if (had_manifest) place.earlier_manifest = earlier.back();

  // While the files move, the manifest knows both the old and the new content of every name.
  std::vector<ManifestEntry> moving = old;
  moving.insert(moving.end(), files.begin(), files.end());
  if (!write_manifest(out, moving, error)) {
    drop_foreign();
    return false;
  }
  // The files of earlier reports that this one did not write again stay, and stay known while unchanged.
  place.finish = [&](std::string* why) {
    std::vector<ManifestEntry> now = files;
    std::map<std::string, bool> written;
    for (const ManifestEntry& e : files) written[e.name] = true;
    for (const ManifestEntry& e : old) {
      if (written.count(e.name) != 0) continue;
      written[e.name] = true;
      const ManifestEntry* match = nullptr;
      if (unchanged((fs::path(out) / e.name).string(), e.name, old, &match)) now.push_back(*match);
    }
    return write_manifest(out, now, why);
  };
  const bool placed = move_into_place(place, refused, error);
  drop_foreign();
  if (!placed) return false;
  fs::remove_all(staged, ec);
  return true;
}
