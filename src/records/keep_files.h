// Writing files without ever replacing one that is already there: what stands at a target, and
// creating or renaming onto a name only while nothing holds it.
#pragma once

#include <string>
#include <string_view>

// What stands at a path a program is about to write: nothing, a regular file of exactly the bytes
// it would write, or anything else (other bytes, not a regular file, a link to nothing, unreadable).
enum class TargetState { missing, same, other };

// The state of `path` against the bytes `bytes`; for `other`, *why says what is there ("holds
// other bytes", "is not a regular file", "cannot be read: ..."). Never blocks on a FIFO.
TargetState target_state(const std::string& path, std::string_view bytes, std::string* why);

// The same, against the content of the regular file `candidate` (read in pieces, of any size).
TargetState target_state_of(const std::string& path, const std::string& candidate, std::string* why);

// Give the file `from` the name `to` only when nothing holds that name, in one step (a file that
// appears meanwhile is never replaced). False with *error; *existed tells that `to` was there.
bool rename_no_replace(const std::string& from, const std::string& to, bool* existed, std::string* error);

// Create the file `path` with `bytes`; an existing file is never opened (*existed then true). A
// write that fails removes the file it created. False with *error.
bool write_new_file(const std::string& path, std::string_view bytes, bool* existed, std::string* error);
