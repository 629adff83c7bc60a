// Outcome of an open, read, write or close on a channel: a value that names what failed and where.
#pragma once

#include <string>
#include <string_view>

enum class IoCode {
  ok,
  end_of_file,       // a read found no further record
  conversion_error,  // a numeric field that is not a number
  not_found,         // an open with status "old" of a file that does not exist
  open_failure,      // any other failure to open (or to load) a file; errnum says why
  write_failure,     // a write, flush or close that failed; errnum says why
  halt,              // the run stops with nothing to add: its message is already on the console
};

// What happened, on which unit and file. Cheap to return on success: an ok status holds no text.
struct IoStatus {
  IoCode code = IoCode::ok;
  int unit = 0;
  std::string file;
  int errnum = 0;   // errno of open_failure and write_failure
  std::string why;  // what was wrong, where the system's reason alone would not say it

  bool ok() const { return code == IoCode::ok; }
  static IoStatus failure(IoCode code, int unit, std::string file, int errnum = 0, std::string why = {}) {
    return IoStatus{code, unit, std::move(file), errnum, std::move(why)};
  }
};

// The one-line diagnostic of a failed status, without a line end, e.g.
// "end-of-file during read, unit 1, file ABC2005.dat". An open or write failure ends in its
// reason: `why`, the system's reason, or both ("...: the end of the file cannot be read
// (Permission denied)"). Control bytes of the file name are shown escaped. Empty for ok and halt.
std::string diagnostic(const IoStatus& st);

// The reason part of an open or write failure's diagnostic (after "file NAME: "), e.g.
// "not a regular file" or "No such file or directory".
std::string failure_reason(const IoStatus& st);

// `text` with NUL shown as \0 and the other control bytes (below 32, and 127) as \xHH, so that a
// message shows every byte and is never cut short or broken by them.
std::string escaped(std::string_view text);

