/* Fault injection for the end-to-end tests: loaded into the program with LD_PRELOAD, it makes the
 * writes or the close of one output file fail the way a full disk, a failing device or a kill in
 * the middle of a write would.
 *
 *   RWYTOLL_FAULT_FILE  the file, by its last path component (e.g. fcvc.tmp)
 *   RWYTOLL_FAULT       what happens to it:
 *     tear:N   the N-th write(2) to the file puts a little more than the first half of its bytes
 *              into the file (so never a whole number of equal records), then the process is
 *              killed with SIGKILL (as a kill inside a long write can leave it)
 *     tearall:N as tear:N, but the whole process group is killed (run the program with setsid(1),
 *              or the group is the test's own)
 *     kill:N   the N-th write(2) to the file goes in whole, then the process is killed with SIGKILL
 *              (a kill between two steps)
 *     short:N  the N-th write puts that part into the file and reports the short count;
 *              every later write to the file fails with ENOSPC (a disk that fills up)
 *     close    close(2) of the file closes it and reports EIO
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static ssize_t (*real_write)(int, const void*, size_t);
static int (*real_close)(int);
static long writes_seen;
static int disk_full;

static void bind_real(void) {
  if (!real_write) real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (!real_close) real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
}

/* Whether fd is open on the file named by RWYTOLL_FAULT_FILE. */
static int is_target(int fd) {
  const char* want = getenv("RWYTOLL_FAULT_FILE");
  if (!want || fd < 0) return 0;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  const char* base = strrchr(path, '/');
  return strcmp(base ? base + 1 : path, want) == 0;
}

/* The N of "KIND:N" when RWYTOLL_FAULT is of that kind, else 0. */
static long fault_at(const char* kind) {
  const char* f = getenv("RWYTOLL_FAULT");
  size_t k = strlen(kind);
  if (!f || strncmp(f, kind, k) != 0 || f[k] != ':') return 0;
  return atol(f + k + 1);
}

ssize_t write(int fd, const void* buf, size_t count) {
  bind_real();
  if (!is_target(fd)) return real_write(fd, buf, count);
  if (disk_full) {
    errno = ENOSPC;
    return -1;
  }
  ++writes_seen;
  long tear = fault_at("tear"), cut = fault_at("short"), after = fault_at("kill"), all = fault_at("tearall");
  if (all) tear = all;
  if (after && writes_seen == after) {
    ssize_t r = real_write(fd, buf, count);
    kill(getpid(), SIGKILL);
    return r;
  }
  if ((tear && writes_seen == tear) || (cut && writes_seen == cut)) {
    size_t half = count / 2 + 1 < count ? count / 2 + 1 : count / 2;
    ssize_t r = real_write(fd, buf, half);
    if (tear) kill(all ? 0 : getpid(), SIGKILL);
    disk_full = 1;
    return r;
  }
  return real_write(fd, buf, count);
}

int close(int fd) {
  bind_real();
  const char* f = getenv("RWYTOLL_FAULT");
  int fail = f && strcmp(f, "close") == 0 && is_target(fd);
  int r = real_close(fd);
  if (fail) {
    errno = EIO;
    return -1;
  }
  return r;
}
