#include "run/threads.h"

#include <sched.h>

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
