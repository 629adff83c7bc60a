// Channels: the process-wide table of numbered connections to files and the console.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/fields.h"
#include "records/layout.h"
#include "records/status.h"

// The units the program uses: 1 reads the input files one at a time; 2, 3 and 7 append to the
// three output files; CONSOLE is standard output, always open. Other unit numbers are a
// programming error and abort.
inline constexpr int INPUT_UNIT = 1;    // the input files, one at a time
inline constexpr int PERIOD_UNIT = 2;   // the period lines
inline constexpr int SUMMARY_UNIT = 3;  // the summary lines
inline constexpr int CONSOLE = 6;
inline constexpr int TRACE_UNIT = 7;  // the solver trace records
// Unit named in the diagnostics about the run log, which is not a channel: append_to_file opens,
// appends to and closes it in one call.
inline constexpr int RUN_LOG_UNIT = 8;
// Unit named in the diagnostics of a read from an in-memory text, and that text's "file".
inline constexpr int INTERNAL_UNIT = -1;
inline constexpr const char* INTERNAL_FILE = "Internal Formatted Read";

// "old": the file must exist. "unknown": an existing file is used, a missing one is created empty.
enum class FileStatus { old, unknown };
// read: reading starts at the first record. append: every record written goes after the content.
enum class Access { read, append };

// Open `unit` on the file `name` (relative to the working directory). A unit open on another file
// is closed first; a unit that already holds this file (the same name up to letter case, or the
// same file on disk) is left exactly as it is, still positioned after the last record read. A
// read channel takes in the whole file at once. The file is opened without blocking and then
// checked: an input must be a regular file of at most 1 GiB; an output a regular file that can be
// read as well as written (its end is checked before each append) or a character device such as
// /dev/null, never a symbolic link but one to such a device. Opening an output file changes nothing in it. Returns
// not_found for a missing "old" file and open_failure for any other failure, with what was wrong in `why` where the
// system's reason would not say it ("not a regular file", "a file name cannot hold a NUL byte", no memory).
IoStatus open_channel(int unit, std::string_view name, FileStatus status, Access access);

// A file that a read channel was opened on: its size and SHA-256 (64 lower-case hexadecimal
// digits) of the bytes read, which are the bytes its records are read from; or, when it could not
// be opened and read, why (then size and sha256 are empty).
struct InputRead {
  std::string file;
  std::uint64_t size = 0;
  std::string sha256, error;
};

// Every file that a read channel was opened on so far, in the order of the opens; a file opened
// again is listed again only when what was read differs.
const std::vector<InputRead>& inputs_read();

// Open the input file `name` for reading by the rules of open_channel: without blocking, then
// checked to be a regular file, of at most 1 GiB when `bounded` (a reader that streams the file
// needs no bound); no NUL in the name. On success *fd is the open descriptor, blocking again.
// Failures name `unit`.
IoStatus open_input_file(int unit, const std::string& name, FileStatus status, bool bounded, int* fd);

// Close `unit`, writing out what is buffered; the file keeps its content. A unit that is not open
// is left alone. Returns write_failure when the buffered records cannot be written or the close
// fails; the unit is closed either way.
IoStatus close_channel(int unit);

// Close every open channel and write out the console. Returns the first failure.
IoStatus close_all_channels();

// Read the next record of `unit` into `targets` with `layout`. Returns end_of_file when the file
// has no further record and conversion_error for a numeric field that is not a number.
IoStatus read_record(int unit, const Layout& layout, std::span<const Target> targets);
inline IoStatus read_record(int unit, const Layout& layout, std::initializer_list<Target> targets) {
  return read_record(unit, layout, std::span<const Target>(targets.begin(), targets.size()));
}

// The next record of `unit` as its text, without the line end (valid until the next read or
// close of the unit). Returns end_of_file when there is none.
IoStatus next_record(int unit, std::string_view* record);

// Read `text` as the one record of an in-memory file (unit -1, "Internal Formatted Read").
IoStatus read_internal(std::string_view text, const Layout& layout, std::span<const Target> targets);
inline IoStatus read_internal(std::string_view text, const Layout& layout, std::initializer_list<Target> targets) {
  return read_internal(text, layout, std::span<const Target>(targets.begin(), targets.size()));
}

// Write the records of `values` with `layout` to `unit` (see format_record). Output channels
// gather whole records in a buffer until flush_outputs (or until about 1 MiB has gathered) and
// then hand them to the file in one write; the console is written out at the end of every call.
//
// Output files only ever grow by whole records, also with several processes appending to one file
// at once and when one is killed: every write to a regular file goes through append_records
// (records/append.h), under the lock every writer of the project takes on the file. Before each
// such write, characters after the file's last line end (the start of a record cut by a writer
// that was killed inside a write, or anything else) are moved to the side file NAME.cut and named
// on standard error ("cut record moved, unit 7, file fcvc.tmp: 137 characters after the last line
// end appended to fcvc.tmp.cut"). A write that fails part way is cut back off the file.
IoStatus write_record(int unit, const Layout& layout, std::span<const Value> values);
inline IoStatus write_record(int unit, const Layout& layout, std::initializer_list<Value> values) {
  return write_record(unit, layout, std::span<const Value>(values.begin(), values.size()));
}

// Append records already formatted (each ending in CR LF) to `unit`, as write_record does.
IoStatus write_records(int unit, std::string_view records);

// Hand everything buffered for `unit` to its file now, in one write.
IoStatus flush_channel(int unit);

// Hand everything buffered for units 2, 3, 7 and the console to their files, one write per file.
// The run calls this after every few periods (output/files.h), so that they reach each file in one
// write of whole records. Every unit is written even after a failure; returns the first failure.
IoStatus flush_outputs();

// Append `text` (whole lines, each ending in a line feed) to the file `name`, created if missing,
// in one write under the advisory lock that every writer of an output file takes, with the same
// rules as the output channels: characters a killed writer left after the last line end are moved
// to the side file NAME.cut first, and a write that fails part way is cut back off. Diagnostics
// name `unit`.
IoStatus append_to_file(int unit, const std::string& name, std::string_view text);

// Whether `unit` is open, and the name of its file ("" when closed; "stdout" for the console).
bool channel_is_open(int unit);
std::string channel_file(int unit);

// The device and inode of the regular file open on output unit `unit`; false when the unit is
// closed, reads, or writes to a device.
bool output_file_identity(int unit, dev_t* dev, ino_t* ino);

// Channels may be used from different threads at once as long as each channel is used by one
// thread at a time. stop_run writes out units 2, 3, 7 and the console and never touches unit 1,
// which a reading thread may still be using.
