// Reading a whole open file into memory.
#pragma once

#include <string>

// Append everything left to read from `fd` to *text, retrying reads that a signal broke off.
// Returns 0 at the end of the file, or the errno of the read that failed. `fd` stays open.
int read_to_end(int fd, std::string* text);
