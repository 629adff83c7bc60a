// rwytoll-append: appends files of whole records to a shared output file under the writers' lock,
// keeping a journal so that an interrupted append, run again, finishes without appending anything
// twice and without removing anything (the work is merge/append_parts.h's).
//
//   rwytoll-append --journal JOURNAL [--after-others] TARGET PART...
//
// Exit status: 0 when every part is in, 1 when a file cannot be read or written (the message names
// it; run the same command again once the cause is fixed), 2 for a wrong command line, 3 when the
// target changed since an interrupted merge in a way it cannot go on from (nothing was changed).
#include <cstdio>
#include <string>

#include "merge/append_parts.h"
#include "records/status.h"
#include "records/streams.h"
#include "run/habits.h"

namespace {

const char kUsage[] =
    "usage: rwytoll-append --journal JOURNAL [--after-others] TARGET PART...\n"
    "\n"
    "Appends each PART, in order and whole records only, to TARGET under the lock every writer of\n"
    "rwytoll's output files takes, moving characters after TARGET's last line end to TARGET.cut\n"
    "first. JOURNAL notes where each part's bytes went and how many, so that the same command run\n"
    "again after an interruption appends only what is missing and removes nothing. rwytoll-spread's\n"
    "merge runs it; a user seldom needs it alone.\n"
    "\n"
    "Arguments:\n"
    "  TARGET             the output file to append to (made when missing)\n"
    "  PART               a file of whole records to append\n"
    "\n"
    "Options:\n"
    "  --journal JOURNAL  the journal of this append (made when missing; keep it for a rerun)\n"
    "  --after-others     go on after another writer's records that follow a part cut short\n"
    "                     (otherwise nothing is changed and the status is 3)\n"
    "  -h, --help         show this text\n"
    "  --version          show the version and the licence\n"
    "\n"
    "Exit status: 0 every part is in, 1 a file that cannot be read or written (run the same command\n"
    "again once the cause is fixed), 2 a wrong command line, 3 the target changed since an\n"
    "interrupted merge in a way it cannot go on from (nothing was changed).\n"
    "\n"
    "Example:\n"
    "  rwytoll-append --journal opt15c.tmp.journal opt15c.tmp job-1/opt15c.tmp job-2/opt15c.tmp\n"
    "                     append two jobs' period files to opt15c.tmp\n";

}  // namespace

int main(int argc, char** argv) {
  open_standard_streams("rwytoll-append");
  if (int st = answer_habits(argc, argv, "rwytoll-append", kUsage); st >= 0) return st;
  MergeRequest req;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--journal" && i + 1 < argc) {
      req.journal = argv[++i];
    } else if (a == "--after-others") {
      req.after_others = true;
    } else if (a == "--") {
      for (++i; i < argc; ++i) files.push_back(argv[i]);
    } else if (a == "--journal") {
      return usage_error("rwytoll-append", "--journal needs a file name", kUsage);
    } else if (a.starts_with("-")) {
      return usage_error("rwytoll-append", "unknown option " + escaped(a), kUsage);
    } else {
      files.push_back(a);
    }
  }
  if (req.journal.empty()) return usage_error("rwytoll-append", "--journal JOURNAL is missing", kUsage);
  if (files.empty()) return usage_error("rwytoll-append", "TARGET and PART... are missing", kUsage);
  req.target = files[0];
  req.parts.assign(files.begin() + 1, files.end());
  const MergeOutcome r = append_parts(req);
  for (const std::string& n : r.notices) std::fprintf(stderr, "rwytoll-append: %s\n", escaped(n).c_str());
  if (r.status != 0) std::fprintf(stderr, "rwytoll-append: %s\n", escaped(r.message).c_str());
  return r.status;
}
