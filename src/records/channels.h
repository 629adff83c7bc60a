// Channels: the process-wide table of numbered connections to files and the console.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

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
inline constexpr int TRACE_UNIT = 7;    // the solver trace records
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
// read channel takes in the whole file at once. Returns not_found for a missing "old" file and
// open_failure for any other failure.
IoStatus open_channel(int unit, std::string_view name, FileStatus status, Access access);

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
inline IoStatus read_internal(std::string_view text, const Layout& layout,
                              std::initializer_list<Target> targets) {
  return read_internal(text, layout, std::span<const Target>(targets.begin(), targets.size()));
}

// Write the records of `values` with `layout` to `unit` (see format_record). Output channels
// gather whole records in a buffer until flush_outputs (or until about 1 MiB has gathered) and
// then hand them to the file in one write; the console is written out at the end of every call.
//
// Output files only ever grow by whole records, also with several runs appending to one file at
// once and when a run is killed: every write is whole records appended at the end of the file
// (O_APPEND) under an advisory lock that every run takes on the file. A write that fails part way
// is cut back off the file. A process killed inside a long write can still leave the start of a
// record at the end (the system finishes a write page by page); the next run that opens or writes
// the file removes those characters after its last line end, names them on standard error
// ("partial record removed, unit 7, file fcvc.tmp: 137 characters after the last line end"), and
// appends after the last whole record.
IoStatus write_record(int unit, const Layout& layout, std::span<const Value> values);
inline IoStatus write_record(int unit, const Layout& layout, std::initializer_list<Value> values) {
  return write_record(unit, layout, std::span<const Value>(values.begin(), values.size()));
}

// Append records already formatted (each ending in CR LF) to `unit`, as write_record does.
IoStatus write_records(int unit, std::string_view records);

// Hand everything buffered for `unit` to its file now, in one write.
IoStatus flush_channel(int unit);

// Hand everything buffered for units 2, 3, 7 and the console to their files, one write per file.
// The run calls this at the end of every period, so that each period reaches each file in one
// write of whole records. Every unit is written even after a failure; returns the first failure.
IoStatus flush_outputs();

// Whether `unit` is open, and the name of its file ("" when closed; "stdout" for the console).
bool channel_is_open(int unit);
std::string channel_file(int unit);

// Channels may be used from different threads at once as long as each channel is used by one
// thread at a time. stop_run writes out units 2, 3, 7 and the console and never touches unit 1,
// which a reading thread may still be using.
