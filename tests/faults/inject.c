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
 *     rename:N the N-th rename(2) (rename, renameat, renameat2) that gives a file the name, as its
 *              last path component, changes nothing and reports EIO (a device that fails part way
 *              through a series of renames)
 *     renamekill:N the N-th such rename goes through, then the process is killed with SIGKILL
 *     appear:N just before the N-th such rename, a file holding "another writer's\n" is created
 *              at the new name (another program that writes there meanwhile)
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static ssize_t (*real_write)(int, const void*, size_t);
static int (*real_close)(int);
static int (*real_renameat2)(int, const char*, int, const char*, unsigned);
static long writes_seen;
static long renames_seen;
static int disk_full;

static void bind_real(void) {
  if (!real_write) real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (!real_close) real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
  if (!real_renameat2)
    real_renameat2 = (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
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

/* Whether the path's last component is the file named by RWYTOLL_FAULT_FILE. */
static int names_target(const char* path) {
  const char* want = getenv("RWYTOLL_FAULT_FILE");
  if (!want || !path) return 0;
  const char* base = strrchr(path, '/');
  return strcmp(base ? base + 1 : path, want) == 0;
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags) {
  bind_real();
  long fail = fault_at("rename"), after = fault_at("renamekill"), appear = fault_at("appear");
  if ((fail || after || appear) && names_target(newpath)) {
    ++renames_seen;
    if (appear && renames_seen == appear) {
      int fd = openat(newdirfd, newpath, O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (fd >= 0) {
        real_write(fd, "another writer's\n", 17);
        real_close(fd);
      }
    }
    if (fail && renames_seen == fail) {
      errno = EIO;
      return -1;
    }
    if (after && renames_seen == after) {
      int r = real_renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
      kill(getpid(), SIGKILL);
      return r;
    }
  }
  return real_renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
}

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
  return renameat2(olddirfd, oldpath, newdirfd, newpath, 0);
}

int rename(const char* oldpath, const char* newpath) { return renameat2(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0); }
