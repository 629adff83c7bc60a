// Appending whole records to files that several processes share, under the one lock every writer takes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

// The contract every writer of a shared output file keeps (rwytoll's output channels, the merge of
// rwytoll-spread through rwytoll-append, and any log writer of the project):
//
// 1. The lock. A writer holds lock_shared_file(fd) from before it looks at the file's end until
//    its append is complete. The lock is an exclusive flock(2) on the open file, so it is the
//    same lock whatever name or link the file is opened by, and `flock FILE command` in a shell
//    takes it too. It is advisory: it protects against the project's writers, not against a
//    program that appends without it.
// 2. Whole records. Every append is one or more whole records, each ending in a line feed, written
//    at the end of the file (the file is opened with O_APPEND), all of it or nothing.
// 3. Nothing removed. Before each append, under the lock, a file that does not end in a line feed
//    has its characters after the last line feed (the start of a record cut by a killed writer,
//    or anything else: a note without a line end, lines ended by CR alone) moved, not deleted:
//    they are appended to the side file cut_file_name(name) followed by CR LF, and only when that
//    side file holds them are they cut off the file. A writer that writes nothing touches nothing.
// 4. A failed append is cut back off the file, but only while the file's size shows that nothing
//    but this append came after the size it had before.
// 5. The end must be readable. A file that cannot be read cannot be checked, so it is never
//    appended to: the caller gets the failure and says so.

// What went wrong in one of the functions below: the errno and what was being done, e.g.
// {EACCES, "the end of the file cannot be read"}. errnum 0 with an empty `what` is success.
struct AppendStatus {
  int errnum = 0;
  std::string what;
  bool ok() const { return errnum == 0 && what.empty(); }
};

// Characters moved off the end of a file by move_tail, and where to (empty side when none).
struct MovedTail {
  std::int64_t count = 0;
  std::string side;
};

// The side file that receives the characters after the last line end of `name`: name + ".cut".
std::string cut_file_name(std::string_view name);

// Take the writers' lock on the open file `fd`, waiting while another process holds it (EINTR is
// retried). Returns 0 or the errno of flock(2).
int lock_shared_file(int fd);
// Release the lock taken by lock_shared_file.
void unlock_shared_file(int fd);

// Holds the writers' lock for a scope: `held` tells whether it was taken, `errnum` why not.
struct SharedFileLock {
  int fd;
  int errnum;
  bool held;
  explicit SharedFileLock(int f) : fd(f), errnum(lock_shared_file(f)), held(errnum == 0) {}
  ~SharedFileLock() {
    if (held) unlock_shared_file(fd);
  }
  SharedFileLock(const SharedFileLock&) = delete;
  SharedFileLock& operator=(const SharedFileLock&) = delete;
};

// With the lock held on `fd` (the file `name`, open for reading; `name` is used for the side file,
// relative to the working directory as the file's own name is): when the file does not end in a
// line feed, move what follows its last line feed (all of it when it has none) to the side file,
// then cut it off the file. *size is the file's size on entry and becomes its size afterwards;
// *moved says what was moved. A failure to read the end, to write the side file or to cut leaves
// the file as it was and is returned.
AppendStatus move_tail(int fd, const std::string& name, off_t* size, MovedTail* moved);

// Write all of `data` to `fd`, looping over short writes and EINTR. Returns 0 or the errno;
// *written (when given) gets the bytes that went in, also those of a write that failed part way.
int write_all(int fd, const char* data, std::size_t n, std::size_t* written = nullptr);

// After a failed append to `fd` that began when the file had `before` bytes and wrote `written`
// bytes: cut the file back to `before` if its size is exactly before + written (nothing else came
// after it); otherwise leave it.
void cut_back(int fd, off_t before, off_t written);

// The whole append under the contract: take the lock, move a tail (reported in *moved), write
// `records` (whole records) at the end, cut a failed write back, release the lock. `fd` is open
// with O_APPEND for reading and writing on a regular file named `name`.
AppendStatus append_records(int fd, const std::string& name, std::string_view records, MovedTail* moved);
