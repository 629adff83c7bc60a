// The export's temporary files, known by name and lock: a file being written holds a lock, so the
// next export of the same target removes one that a killed export left and never one in use.
#pragma once

#include <string>

// A temporary file beside `target`, open for writing: `fd` holds the lock for its whole life.
struct TempFile {
  std::string path;
  int fd = -1;
};

// Create the temporary file of `target` in its folder: ".NAME.rwytoll-export.XXXXXX" (NAME the
// target's file name), locked before it gets that name, with the permissions of an ordinary new
// file. False with *error.
bool create_temp_file(const std::string& target, TempFile* t, std::string* error);

// Release the lock of `t` and close it (its name stays: rename or remove it first).
void close_temp_file(TempFile* t);

// Remove the temporary files of `target` in its folder that no export holds any more (left by an
// export that was killed); only regular files of that exact name form. Returns how many.
int remove_stale_temp_files(const std::string& target);
