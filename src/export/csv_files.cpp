/*
 * Converts result files to CSV in three passes over the jobs: write each into a locked temporary,
 * compare every target with its finished bytes, then rename or remove the temporaries. One `ok`
 * flag runs through the passes, so a failure skips the rest of the work but not the cleanup. A
 * second route writes straight to standard output. The last function, which compares outputs with
 * inputs, must run before either of them, since it only helps while the inputs are still intact.
 */
#include "export/csv_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "export/temp_files.h"
#include "records/keep_files.h"
#include "records/status.h"

namespace fs = std::filesystem;

namespace {

// A CSV under construction: written to a temporary file beside its target, renamed at the end.
struct Pending {
  // `temp` stays empty until the temporary exists; the cleanup pass uses that to skip jobs never
  // started.
  std::string target, temp;
  TempFile file;  // holds the lock that tells a live export's file from a killed one's
  std::FILE* f = nullptr;
};

bool open_pending(const std::string& target, Pending* p, std::string* error) {
  // What a killed export of this target left is removed first.
  remove_stale_temp_files(target);
  if (!create_temp_file(target, &p->file, error)) return false;
  // Closing the stream closes only this duplicate. A flock lock belongs to the open file both
  // descriptors share, so it lasts until p->file is closed as well.
  const int fd = ::dup(p->file.fd);  // the stream's own; the lock stays with p->file
  // Names are recorded before the stream is checked, so a temporary whose stream fails to open is
  // still found and removed by the caller.
  p->target = target;
  p->temp = p->file.path;
  p->f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (p->f == nullptr) {
    if (fd >= 0) ::close(fd);
    *error = "cannot write " + target + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void note_stars(const std::string& input, const StarCount& stars, std::vector<std::string>* warnings) {
  std::string w = star_warning(input, stars);
  if (!w.empty()) warnings->push_back(std::move(w));
}

}  // namespace

bool write_csv_files(std::span<const CsvJob> jobs, std::vector<std::string>* warnings, std::string* error,
                     bool* refused) {
  if (refused != nullptr) *refused = false;
  std::vector<Pending> pending(jobs.size());
  bool ok = true;
  for (std::size_t k = 0; ok && k < jobs.size(); ++k) {
    ok = open_pending(jobs[k].target, &pending[k], error);
    if (!ok) break;
    CsvSink sink;
    sink.f = pending[k].f;
    sink.path = jobs[k].target;
    StarCount stars;
    ok = convert_file(jobs[k].input, *jobs[k].table, &sink, jobs[k].visitor, &stars, error);
    if (ok) note_stars(jobs[k].input, stars, warnings);
    // Buffered bytes may fail to reach the disk only at the close, so its result counts as a write
    // error. The close comes first in the condition so that it runs after a failed conversion too,
    // whose message is then kept.
    if (std::fclose(pending[k].f) != 0 && ok) {
      *error = "cannot write " + jobs[k].target + ": " + std::strerror(errno);
      ok = false;
    }
    pending[k].f = nullptr;
  }
  // Every target is looked at before any gets its name, so that a refusal writes nothing.
  std::vector<bool> in_place(pending.size(), false);
  for (std::size_t k = 0; ok && k < pending.size(); ++k) {
    std::string why;
    switch (target_state_of(pending[k].target, pending[k].temp, &why)) {
      case TargetState::missing: break;
      // The target already holds these bytes, so the last pass removes the temporary and leaves
      // the target alone.
      case TargetState::same: in_place[k] = true; break;
      case TargetState::other:
        *error = escaped(pending[k].target) + " exists and " + why +
                 ": the export never replaces a file; remove it first or write elsewhere";
        if (refused != nullptr) *refused = true;
        ok = false;
    }
  }
  // Runs after failures as well. If job 1 of 0..2 fails to convert, `ok` is false: temporaries 0
  // and 1 are removed, and 2, with an empty `temp`, is passed over.
  for (std::size_t k = 0; k < pending.size(); ++k) {
    Pending& p = pending[k];
    if (p.temp.empty()) continue;
    if (ok && !in_place[k]) {
      bool existed = false;
      std::string why;
      // The check above can be out of date by now, so the rename itself must refuse an existing
      // target; `existed` separates that refusal from other errors.
      if (!rename_no_replace(p.temp, p.target, &existed, &why)) {
        *error = existed ? escaped(p.target) + " appeared while the export ran; it is left as it is" : why;
        if (refused != nullptr) *refused = existed;
        ok = false;
      } else {
        continue;
      }
    }
    std::remove(p.temp.c_str());  // ours: the converted bytes that are not needed
  }
  // Locks are released only after the renames and removals, otherwise another export of the same
  // target could take a waiting temporary for a stale one.
  for (Pending& p : pending) close_temp_file(&p.file);
  return ok;
}

bool write_csv_to_stdout(const std::string& input, const LineTable& table, std::vector<std::string>* warnings,
                         std::string* error) {
  CsvSink sink;
  sink.f = stdout;
  sink.path = "standard output";
  StarCount stars;
  bool ok = convert_file(input, table, &sink, {}, &stars, error);
  if (ok) note_stars(input, stars, warnings);
  // Flushed, not closed, because the stream belongs to the process; a late write error appears
  // here.
  if (std::fflush(stdout) != 0 && ok) {
    *error = std::string("cannot write standard output: ") + std::strerror(errno);
    ok = false;
  }
  return ok;
}

// Files are compared by device and inode, which stay equal through links and different spellings
// of a path.
bool writes_onto_an_input(std::span<const CsvJob> jobs, bool to_stdout, std::string* why) {
  struct stat out;
  std::vector<std::pair<std::string, struct stat>> written;
  for (const CsvJob& job : jobs)
    if (!job.target.empty() && ::stat(job.target.c_str(), &out) == 0) written.push_back({job.target, out});
  // Only a regular file counts, as when the shell redirects output to a file; a terminal or pipe
  // is not compared.
  if (to_stdout && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode))
    written.push_back({"standard output", out});
  for (const CsvJob& job : jobs) {
    struct stat st;
    // An input that cannot be examined is skipped here; opening it is left to the conversion.
    if (::stat(job.input.c_str(), &st) != 0) continue;
    for (const auto& [name, w] : written) {
      if (w.st_dev == st.st_dev && w.st_ino == st.st_ino) {
        *why = "the output " + escaped(name) + " is the input " + escaped(job.input) +
               ": the CSV must not be written into it; write it elsewhere";
        return true;
      }
    }
  }
  return false;
}
