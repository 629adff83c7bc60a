// The merge's appender: parts of whole records appended to a shared output file under the writers'
// lock, each session noted in a journal first, so that a merge cut short and run again appends
// what is missing and nothing twice, whatever the other writers of the file appended meanwhile.
#pragma once

#include <string>
#include <vector>

// How an append of parts ended: status 0 (every part in), 1 (a file could not be read or written;
// the same command run again once the cause is fixed goes on), 3 (the target changed since an
// interrupted merge in a way that leaves it unable to go on; nothing was changed). `message` says
// what failed, naming the file; `notices` are what was done besides (a cut record moved aside).
struct MergeOutcome {
  int status = 0;
  std::string message;
  std::vector<std::string> notices;
};

// What to append where: `parts` in order to `target`, journal `journal`. With `after_others`, the
// rest of a part cut short after its whole records, behind which another writer appended, goes on
// at the end (otherwise that stops with status 3).
struct MergeRequest {
  std::string target, journal;
  std::vector<std::string> parts;
  bool after_others = false;
};

// Append the parts. For each part not yet done, with the target's lock held: the bytes after the
// target's last line end are moved to its side file, a guard is started (merge/guard.h), the
// session's start (offset, the part's bytes from where, how many, the file's device and inode) is
// flushed to the journal, the bytes go in and are flushed, and "done" is noted. A part whose
// journal shows an earlier session is resumed from what the journal vouches was written at that
// place (re-read and compared there); every other byte of the target is another writer's. A
// character device target (/dev/null) gets the parts as they are.
MergeOutcome append_parts(const MergeRequest& req);
