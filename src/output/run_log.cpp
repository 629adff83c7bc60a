/*
 * Turns the text of a run log into RunLogEntry records. read_run_log loads the whole file, cuts it
 * at line feeds and hands each line to parse_run_log_line, which builds a Json tree with
 * parse_value and then copies the members it knows into the entry. The parsing functions share one
 * Reader, whose index moves forward past what has been accepted. A failure is not undone: index,
 * depth and partly filled values stay as they were, so a false result ends the parse of that text.
 */
#include "output/run_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "records/channels.h"
#include "records/read_all.h"
#include "records/status.h"

namespace {

// A parsed JSON value: a string's text or a number's digits, or the members of an array or
// object (an object's keys beside its items).
struct Json {
  enum Kind { null, boolean, number, string, array, object } kind = null;
  std::string text;
  // keys[k] names items[k]; an array leaves keys empty.
  std::vector<std::string> keys;
  std::vector<Json> items;
};

// s is a view, so the text must outlive the Reader; i is the next unread byte, depth the number of
// values now open.
struct Reader {
  std::string_view s;
  std::size_t i = 0;
  int depth = 0;
};

void skip_space(Reader& r) {
  while (r.i < r.s.size() && (r.s[r.i] == ' ' || r.s[r.i] == '\t' || r.s[r.i] == '\r' || r.s[r.i] == '\n')) ++r.i;
}

void put_utf8(std::string& out, unsigned v) {
  if (v < 0x100) {  // the log writes bytes above 127 as \u0080..\u00ff: back to the byte
    out += static_cast<char>(v);
  } else if (v < 0x800) {
    out += static_cast<char>(0xc0 | (v >> 6));
    out += static_cast<char>(0x80 | (v & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | (v >> 12));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (v & 0x3f));
  }
}

// Appends to *out without clearing it, so callers pass an empty string. Text that ends before the
// closing quote fails, which is how a line cut off inside a string is noticed.
bool parse_string(Reader& r, std::string* out) {
  if (r.i >= r.s.size() || r.s[r.i] != '"') return false;
  ++r.i;
  while (r.i < r.s.size()) {
    char c = r.s[r.i++];
    if (c == '"') return true;
    // Without the cast, bytes above 127 would be negative where char is signed and be refused as
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (r.i >= r.s.size()) return false;
    char e = r.s[r.i++];
    switch (e) {
      case '"':
      case '\\':
      case '/': *out += e; break;
      case 'b': *out += '\b'; break;
      case 'f': *out += '\f'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case 'u': {
        if (r.i + 4 > r.s.size()) return false;
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
          char h = r.s[r.i++];
          v <<= 4;
          if (h >= '0' && h <= '9')
            v |= static_cast<unsigned>(h - '0');
          else if (h >= 'a' && h <= 'f')
            v |= static_cast<unsigned>(h - 'a' + 10);
          else if (h >= 'A' && h <= 'F')
            v |= static_cast<unsigned>(h - 'A' + 10);
          else
            return false;
        }
        // Four hexadecimal digits give at most 0xffff, so three bytes are enough.
        put_utf8(*out, v);
        break;
      }
      default: return false;
    }
  }
  return false;
}

// Calls itself for the items of arrays and objects. The depth limit bounds that recursion whatever
// the line holds: 32 nested values pass, a 33rd fails.
bool parse_value(Reader& r, Json* v) {
  skip_space(r);
  if (r.i >= r.s.size() || ++r.depth > 32) return false;
  char c = r.s[r.i];
  bool ok = true;
  if (c == '"') {
    v->kind = Json::string;
    ok = parse_string(r, &v->text);
  } else if (c == '{' || c == '[') {
    const bool obj = c == '{';
    v->kind = obj ? Json::object : Json::array;
    ++r.i;
    skip_space(r);
    // The empty container is handled here because the loop below demands a value after the bracket
    // and after each comma; "[1,]" therefore fails.
    if (r.i < r.s.size() && r.s[r.i] == (obj ? '}' : ']')) {
      ++r.i;
    } else {
      for (;;) {
        if (obj) {
          skip_space(r);
          std::string key;
          if (!parse_string(r, &key)) return false;
          skip_space(r);
          if (r.i >= r.s.size() || r.s[r.i++] != ':') return false;
          v->keys.push_back(std::move(key));
        }
        v->items.emplace_back();
        // The pointer to the new item stays valid during the call, which adds only to that item's
        // own vectors.
        if (!parse_value(r, &v->items.back())) return false;
        skip_space(r);
        if (r.i >= r.s.size()) return false;
        char d = r.s[r.i++];
        if (d == (obj ? '}' : ']')) break;
        if (d != ',') return false;
      }
    }
  } else if (c == '-' || (c >= '0' && c <= '9')) {
    v->kind = Json::number;
    std::size_t from = r.i;
    while (r.i < r.s.size() && std::strchr("+-.eE0123456789", r.s[r.i]) != nullptr) ++r.i;
    // Only the characters are collected here; whether they form an integer is decided in
    // as_number.
    v->text.assign(r.s.substr(from, r.i - from));
  } else {
    for (const char* word : {"true", "false", "null"}) {
      // This matches a prefix: in "trueish" the word is taken and the caller then fails on the
      // "i".
      if (r.s.substr(r.i, std::strlen(word)) == word) {
        v->kind = word[0] == 'n' ? Json::null : Json::boolean;
        v->text = word;
        r.i += std::strlen(word);
        --r.depth;
        return true;
      }
    }
    ok = false;
  }
  --r.depth;
  return ok;
}

// Gives -1 for anything but a whole decimal integer that fits: "12" gives 12, while "1.5" and
// "1e3" leave characters after the digits and give -1.
long long as_number(const Json& v) {
  if (v.kind != Json::number) return -1;
  // strtoll leaves errno alone on success, so an older error would otherwise look like an
  // overflow.
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(v.text.c_str(), &end, 10);
  return errno != 0 || *end != '\0' ? -1 : n;
}

}  // namespace

bool parse_run_log_line(std::string_view line, RunLogEntry* e) {
  Reader r{line};
  Json top;
  if (!parse_value(r, &top) || top.kind != Json::object) return false;
  skip_space(r);
  // Anything but white space after the object refuses the line, including a second object; a
  // carriage return before the line feed passes.
  if (r.i != line.size()) return false;
  *e = RunLogEntry{};
  e->line.assign(line);
  for (std::size_t k = 0; k < top.keys.size(); ++k) {
    const std::string& key = top.keys[k];
    const Json& v = top.items[k];
    std::string* text = key == "program"      ? &e->program
                        : key == "version"    ? &e->version
                        : key == "build"      ? &e->build
                        : key == "start"      ? &e->start
                        : key == "end"        ? &e->end
                        : key == "diagnostic" ? &e->diagnostic
                        : key == "run_string" ? &e->run_string
                        : key == "host"       ? &e->host
                        : key == "dir"        ? &e->dir
                        : key == "work"       ? &e->work
                        : key == "rwytoll"    ? &e->rwytoll
                                              : nullptr;
    if (text != nullptr) {
      // A known key with a value of another kind leaves its field as it was; of two strings under
      // one key the later wins.
      if (v.kind == Json::string) *text = v.text;
    } else if (key == "status") {
      e->status = static_cast<int>(as_number(v));
    } else if (key == "threads") {
      e->threads = static_cast<int>(as_number(v));
    } else if (key == "jobs") {
      e->jobs = static_cast<int>(as_number(v));
    } else if (key == "pid") {
      e->pid = as_number(v);
    } else if (key == "inputs" && v.kind == Json::array) {
      for (const Json& in : v.items) {
        if (in.kind != Json::object) continue;
        InputDigest d;
        for (std::size_t m = 0; m < in.keys.size(); ++m) {
          const Json& f = in.items[m];
          if (in.keys[m] == "file")
            d.file = f.text;
          else if (in.keys[m] == "size")
            d.size = static_cast<std::uint64_t>(as_number(f));
          else if (in.keys[m] == "sha256")
            d.sha256 = f.text;
          else if (in.keys[m] == "error")
            d.error = f.text;
        }
        e->inputs.push_back(std::move(d));
      }
    }
  }
  return true;
}

bool read_run_log(const std::string& dir, std::string_view run_chars, std::vector<RunLogEntry>* entries,
                  std::string* error, int* skipped) {
  entries->clear();
  // Set before the first return, so that a missing log also reports zero.
  if (skipped != nullptr) *skipped = 0;
  const std::string path = (dir.empty() ? std::string(".") : dir) + "/" + RUN_LOG;
  int fd = -1;
  const IoStatus st = open_input_file(RUN_LOG_UNIT, path, FileStatus::old, false, &fd);
  if (st.code == IoCode::not_found) return true;
  if (!st.ok()) {
    *error = "cannot read " + escaped(path) + ": " + failure_reason(st);
    return false;
  }
  std::string text;
  const int e = read_to_end(fd, &text);
  ::close(fd);
  if (e != 0) {
    *error = "cannot read " + escaped(path) + ": " + std::strerror(e);
    return false;
  }
  for (std::size_t at = 0; at < text.size();) {
    std::size_t eol = text.find('\n', at);
    // A last line without a line feed is still read; at then passes the end and stops the loop.
    if (eol == std::string::npos) eol = text.size();
    const std::string_view line = std::string_view(text).substr(at, eol - at);
    at = eol + 1;
    RunLogEntry e;
    if (!parse_run_log_line(line, &e)) {
      // The writers move a line cut short by a killed writer aside before they append, but one
      // that appends without the lock can put a whole line right after it: read that on its own.
      std::size_t from = line.rfind("{\"program\":");
      // The last such start is taken, as the whole line follows the cut one. A start at 0 is the
      // line that has just failed, so it is not tried again.
      bool whole = from != std::string::npos && from > 0 && parse_run_log_line(line.substr(from), &e);
      // Counted even when the rest was read, since the cut line before it is lost.
      if (skipped != nullptr) ++*skipped;
      if (!whole) continue;
    }
    // A run string shorter than run_chars does not match; with "15", an entry without a run string
    // is left out.
    if (e.run_string.compare(0, run_chars.size(), run_chars) == 0) entries->push_back(std::move(e));
  }
  return true;
}
