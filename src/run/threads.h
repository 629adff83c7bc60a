// The number of threads that compute periods: the cores this process may run on, or RWYTOLL_THREADS
// when it is set.
#pragma once

#include <string>

// Largest thread count RWYTOLL_THREADS may ask for.
inline constexpr int kMaxThreads = 1024;

// The thread count that `setting` (the value of RWYTOLL_THREADS, nullptr when it is not set)
// asks for, in *threads: `cores` when it is unset, else the whole number 1..kMaxThreads it holds
// (decimal digits only). Returns the one-line refusal, ending in '\n', for any other text, the
// empty one included; empty when the setting is good.
std::string thread_count(const char* setting, int cores, int* threads);

// The CPUs this process may run on (its CPU affinity, at most kMaxThreads; 1 at least).
int available_cores();

// Of `wanted` threads, how many can be started now: the limits of the process (`ulimit -u`, the
// address space of `ulimit -v`) may allow fewer. Probes by starting them (and two more: the digest
// thread of the run log and one to spare) and ending them again; at least 1. When the answer is
// fewer than `wanted`, a notice on standard error says so: the run goes on with fewer threads,
// which changes no result. Under a limit of the address space the threads are also made to share
// one heap, so that the room the probe found stays theirs.
int startable_threads(int wanted);
