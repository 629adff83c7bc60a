#include "run/threads.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <oneapi/tbb/info.h>

std::string thread_count(const char* setting, int cores, int* threads) {
  if (setting == nullptr) {
    *threads = cores;
    return {};
  }
  long n = 0;
  const char* p = setting;
  for (; *p >= '0' && *p <= '9' && n <= kMaxThreads; ++p) n = 10 * n + (*p - '0');
  if (*p == '\0' && n >= 1 && n <= kMaxThreads) {
    *threads = static_cast<int>(n);
    return {};
  }
  return "RWYTOLL_THREADS must be a whole number from 1 to " + std::to_string(kMaxThreads) +
         " (the threads that compute periods; unset for all cores), not '" + setting + "'\n";
}

int available_cores() {
  // The CPUs this process is bound to (a batch system's task, taskset, a cpuset cgroup), so that
  // a task given two CPUs runs two threads rather than one per core of the machine.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n < kMaxThreads ? n : kMaxThreads;
  }
  const int n = oneapi::tbb::info::default_concurrency();
  return n > 0 ? n : 1;
}

namespace {

// A probe thread: allocates as a computing thread does (which gives it a heap of its own, kept
// for the thread that comes after it), then waits until the write end of the pipe `arg` points at
// is closed.
void* wait_for_close(void* arg) {
  void* volatile some = std::malloc(64);
  std::free(some);
  const int fd = *static_cast<int*>(arg);
  char c;
  while (::read(fd, &c, 1) > 0) {
  }
  return nullptr;
}

}  // namespace

int startable_threads(int wanted) {
  // Under a limit of the address space every thread's own heap (which reserves 64 MiB of address
  // space however little it holds) would take the room of thread stacks, so that a thread started
  // late in the run could fail; the threads share one heap then. Without such a limit nothing
  // changes.
  struct rlimit as;
  if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) ::mallopt(M_ARENA_MAX, 1);
  if (wanted <= 1) return 1;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return wanted;  // cannot probe: TBB will tell
  std::vector<pthread_t> started;
  started.reserve(static_cast<std::size_t>(wanted) + 1);
  // The computing threads besides this one, the digest thread and one to spare, all alive at once.
  for (int k = 0; k < wanted + 1; ++k) {
    pthread_t t;
    if (::pthread_create(&t, nullptr, wait_for_close, &pipe_fds[0]) != 0) break;
    started.push_back(t);
  }
  ::close(pipe_fds[1]);
  for (pthread_t t : started) ::pthread_join(t, nullptr);
  ::close(pipe_fds[0]);
  const int can = static_cast<int>(started.size()) - 1;  // less the digest thread; this one computes too
  if (can >= wanted) return wanted;
  const int n = can < 1 ? 1 : can;
  std::fprintf(stderr,
               "rwytoll: only %d of the %d threads asked for can be started (a limit of the process): the run computes "
               "on %d, which changes no result\n",
               n, wanted, n);
  return n;
}
