#include "records/streams.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void open_standard_streams(const char* program) {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself: 0 to fd-1 are open by now.
    const int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got == fd) continue;
    const int e = errno;
    if (got >= 0) ::close(got);
    if (::fcntl(2, F_GETFD) != -1)
      std::fprintf(stderr, "%s: descriptor %d is closed and /dev/null cannot be opened in its place: %s\n", program, fd,
                   got >= 0 ? "another descriptor was given" : std::strerror(e));
    std::_Exit(1);
  }
}

std::string finish_standard_output() {
  errno = 0;
  if (std::fflush(stdout) != 0) return std::strerror(errno != 0 ? errno : EIO);
  // A write that failed earlier has its error flag set and its bytes lost, though the buffer is empty now.
  if (std::ferror(stdout)) return "a write to it failed";
  return {};
}
