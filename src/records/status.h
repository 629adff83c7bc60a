// Outcome of an open, read, write or close on a channel: a value that names what failed and where.
#pragma once

#include <string>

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
  int errnum = 0;  // errno of open_failure and write_failure

  bool ok() const { return code == IoCode::ok; }
  static IoStatus failure(IoCode code, int unit, std::string file, int errnum = 0) {
    return IoStatus{code, unit, std::move(file), errnum};
  }
};

// The one-line diagnostic of a failed status, without a line end, e.g.
// "end-of-file during read, unit 1, file ABC2005.dat". Empty for ok and halt.
std::string diagnostic(const IoStatus& st);

// End the run because of `st`: write every open output channel out (the console included), put the
// diagnostic on standard error, and exit with status 1. Only the run's top level calls this; every
// routine below it returns its IoStatus instead.
[[noreturn]] void stop_run(const IoStatus& st);
