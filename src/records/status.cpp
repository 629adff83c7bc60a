/*
 * Builds the text of a failed status. The code picks the phrase, then unit and escaped file name
 * follow; only open and write failures go on to failure_reason, which combines why and errnum.
 */
#include "records/status.h"

#include <cstring>

std::string diagnostic(const IoStatus& st) {
  const char* what = nullptr;
  switch (st.code) {
    case IoCode::ok:
    case IoCode::halt: return {};
    case IoCode::end_of_file: what = "end-of-file during read"; break;
    case IoCode::conversion_error: what = "input conversion error"; break;
    case IoCode::not_found: what = "file not found"; break;
    case IoCode::open_failure: what = "open failure"; break;
    case IoCode::write_failure: what = "write failure"; break;
  }
  std::string s = std::string(what) + ", unit " + std::to_string(st.unit) + ", file " + escaped(st.file);
  if (st.code == IoCode::open_failure || st.code == IoCode::write_failure) s += ": " + failure_reason(st);
  return s;
}

std::string failure_reason(const IoStatus& st) {
  if (st.why.empty()) return std::strerror(st.errnum);
  // With errnum 0 there is no system error to quote, so why stands alone.
  if (st.errnum == 0) return st.why;
  return st.why + " (" + std::strerror(st.errnum) + ")";
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so bytes from 128 up pass through unchanged instead of comparing as negative and
    // below 32.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0) {
      out += "\\0";
    } else if (c < 32 || c == 127) {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      // A line feed, byte 10, becomes \x0a: 10 >> 4 is 0 and 10 & 15 is 10.
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}
