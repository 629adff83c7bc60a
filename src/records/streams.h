// Standard streams: descriptors 0, 1 and 2 made sure to be open before a program opens any file.
#pragma once

// Open each of descriptors 0, 1 and 2 that is closed on /dev/null, so that no file the program
// opens later takes one of them (console lines and diagnostics would land in it). Every program
// of the project calls this first in main. When /dev/null cannot be opened the process ends with
// status 1, saying so on standard error if that is open.
void open_standard_streams(const char* program);
