#include "records/status.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "records/channels.h"

std::string diagnostic(const IoStatus& st) {
  const char* what = nullptr;
  switch (st.code) {
    case IoCode::ok:
    case IoCode::halt:
      return {};
    case IoCode::end_of_file:
      what = "end-of-file during read";
      break;
    case IoCode::conversion_error:
      what = "input conversion error";
      break;
    case IoCode::not_found:
      what = "file not found";
      break;
    case IoCode::open_failure:
      what = "open failure";
      break;
    case IoCode::write_failure:
      what = "write failure";
      break;
  }
  std::string s = std::string(what) + ", unit " + std::to_string(st.unit) + ", file " + st.file;
  if (st.code == IoCode::open_failure || st.code == IoCode::write_failure)
    s += std::string(": ") + std::strerror(st.errnum);
  return s;
}

void stop_run(const IoStatus& st) {
  IoStatus later = flush_outputs();
  std::fflush(stdout);
  std::string msg = diagnostic(st);
  if (!msg.empty()) std::fprintf(stderr, "%s\n", msg.c_str());
  if (!later.ok()) std::fprintf(stderr, "%s\n", diagnostic(later).c_str());
  std::fflush(stderr);
  std::_Exit(1);
}
