// The files a run writes kept apart from every other file it touches: no output through a link,
// no output or side file that is also an input, another output, the run log or a standard stream.
#pragma once

#include <span>
#include <string>

#include "records/status.h"

// Why an output that is a symbolic link (not to a device) is refused.
inline constexpr const char* kOutputLinkRefused =
    "a symbolic link: records are appended only to the file itself, never through a link, which may lead into "
    "another file";

// Whether `name` is a symbolic link to a character device (`fcvc.tmp -> /dev/null`), the one link
// an output may be.
bool output_link_to_device(const std::string& name);

// Open the side file `side` for appending, created if missing, without blocking and without
// following a link: it must be a regular file that is not the file `of_fd` is open on. Returns the
// descriptor, or -1 with *why saying what is there ("not a regular file", "a symbolic link", the
// system's reason) and *errnum the errno (0 when *why says it all).
int open_side_file(const std::string& side, int of_fd, std::string* why, int* errnum);

// Refuse the run's files before anything is computed: each regular file open on output units 2,
// 3 and 7, and the run log `run_log` (named as unit `log_unit`) when it exists, must be none of
// the existing files `inputs`, none of the others, and not the run's standard output or error;
// the side file NAME.cut of each, when it exists, must be a regular file (no link, FIFO or folder)
// that is none of those files either. Returns the first refusal as an open failure of the unit
// ("open failure, unit 2, file opt15c.tmp: the same file as the input MIH2005.dat").
IoStatus refuse_shared_files(std::span<const std::string> inputs, const std::string& run_log, int log_unit);
