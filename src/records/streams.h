// Standard streams: descriptors 0, 1 and 2 made sure to be open before a program opens any file,
// the signals of a failed write ignored, and whether standard output got everything.
#pragma once

#include <string>

// Open each of descriptors 0, 1 and 2 that is closed on /dev/null, so that no file the program
// opens later takes one of them (console lines and diagnostics would land in it). Every program
// of the project calls this first in main. When /dev/null cannot be opened the process ends with
// status 1, saying so on standard error if that is open. It also ignores SIGPIPE and SIGXFSZ, so
// that a reader that went away (`rwytoll ... | head -1`) or a file size limit (`ulimit -f`) makes a
// write fail with EPIPE or EFBIG, which the program reports and cleans up after as it does for a
// full disk, instead of ending it with no message.
void open_standard_streams(const char* program);

// Write out what is buffered for standard output. Empty when everything the program wrote there
// arrived; otherwise the reason ("No space left on device", "Broken pipe").
std::string finish_standard_output();
