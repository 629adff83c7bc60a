#include "merge/guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "merge/journal.h"

namespace {

// The guard's life: wait for the session's end, or note what the session wrote when it ends
// without telling.
[[noreturn]] void guard_body(int fd, int in, const std::string& journal, int part, long long offset) {
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(s, SIG_IGN);
  ::setsid();  // out of the merge's process group, which a kill may end whole
  const char ready = 1;
  if (::send(in, &ready, 1, MSG_NOSIGNAL) != 1) ::_exit(0);
  char c = 0;
  ssize_t r;
  do r = ::recv(in, &c, 1, 0);
  while (r < 0 && errno == EINTR);
  if (r == 1) ::_exit(0);
  struct stat st;
  long long wrote = ::fstat(fd, &st) == 0 ? st.st_size - offset : -1;
  std::string why;
  if (wrote >= 0) note_journal(journal, wrote_line(part, offset, wrote), &why);
  ::_exit(0);
}

}  // namespace

bool start_guard(int fd, const std::string& journal, int part, long long offset, Guard* g, std::string* why) {
  int p[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, p) != 0) {
    *why = std::string("cannot start the merge's guard: ") + std::strerror(errno);
    return false;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    *why = std::string("cannot start the merge's guard: ") + std::strerror(errno);
    ::close(p[0]);
    ::close(p[1]);
    return false;
  }
  if (pid == 0) {
    ::close(p[1]);
    guard_body(fd, p[0], journal, part, offset);
  }
  ::close(p[0]);
  g->pid = pid;
  g->tell_fd = p[1];
  // The session starts once the guard stands on its own (out of the group, its signals set).
  char ready = 0;
  ssize_t r;
  do r = ::recv(p[1], &ready, 1, 0);
  while (r < 0 && errno == EINTR);
  if (r != 1) {
    end_guard(g);
    *why = "cannot start the merge's guard: it ended at once";
    return false;
  }
  return true;
}

void end_guard(Guard* g) {
  if (g->pid < 0) return;
  const char c = 1;
  ssize_t r;
  do r = ::send(g->tell_fd, &c, 1, MSG_NOSIGNAL);  // a guard gone already is no signal
  while (r < 0 && errno == EINTR);
  ::close(g->tell_fd);
  int status = 0;
  while (::waitpid(g->pid, &status, 0) < 0 && errno == EINTR) {
  }
  g->pid = -1;
  g->tell_fd = -1;
}
