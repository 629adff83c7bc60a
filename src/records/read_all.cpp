/*
 * Drains a descriptor in 64 KiB pieces; bytes appended before a failed read stay in the caller's
 * text.
 */
#include "records/read_all.h"

#include <unistd.h>

#include <cerrno>

int read_to_end(int fd, std::string* text) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    text->append(buf, static_cast<std::size_t>(n));
  }
}
