// The run driver: the whole program from its command-line arguments to its exit status.
#pragma once

#include <span>
#include <string>

// Run rwytoll in the working directory on `args` (the arguments after the program name) and
// return the exit status: 0 at the normal end, 2 for a run string that set-up refuses. A failure
// of input or output ends the process through stop_run with status 1.
int run_rwytoll(std::span<const std::string> args);
