// The guard of a session of the merge: a child process that shares the target's lock for as long as
// the session writes, so that the journal learns what a killed session wrote.
#pragma once

#include <sys/types.h>

#include <string>

// A started guard: its process and the socket end that tells it the session is over.
struct Guard {
  pid_t pid = -1;
  int tell_fd = -1;
};

// Start the guard of part `part`'s session that begins at byte `offset` of the target `fd` (open,
// its writers' lock held). The guard inherits the open file and with it the lock: while it lives, no
// other writer of the file can append. Should this process end before end_guard (killed inside a
// write, say), the guard notes in `journal` how many bytes the session put in (the file's size less
// `offset`, which only this session can have changed) and ends, releasing the lock. It ignores the
// signals that end a job from its terminal or its scheduler (SIGINT, SIGTERM, SIGHUP, SIGQUIT) and
// leaves the process group (a kill of the whole group does not reach it).
// False with *why when it cannot be started.
bool start_guard(int fd, const std::string& journal, int part, long long offset, Guard* g, std::string* why);

// Tell the guard that the session's end is in the journal, and wait for it to end.
void end_guard(Guard* g);
