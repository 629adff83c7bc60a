// rwytoll-export: writes rwytoll's period results and airport summary files as CSV.
//
//   rwytoll-export [--period|--summary] [-o FILE | --out-dir DIR] INPUT...
//   rwytoll-export --run EE [--dir DIR] [--period|--summary] [-o FILE | --out-dir DIR]
//
// Each input line becomes one CSV row (RFC 4180: a header row, comma separators, CR LF line ends)
// with one cell per fixed-column field, in field order. The fields are cut at the columns of the
// program's own layouts and converted with the record layer's number rules; a number is written in
// the shortest plain decimal form of the value its field shows ('13.' is 13, '0.50' is 0.5, '-.50'
// is -0.5). A field of asterisks becomes an empty cell (counted in a warning), " NaN" becomes NaN
// and the infinities inf and -inf. A line of the wrong length or a field that is no number stops
// the export with the file and line; CSV files are written under a temporary name and renamed only
// when every input converted, so no partial file is left under a target name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "output/lines.h"
#include "records/fields.h"
#include "records/channels.h"
#include "records/layout.h"
#include "records/status.h"
#include "records/streams.h"
#include "run/habits.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: rwytoll-export [--period|--summary] [-o FILE | --out-dir DIR] INPUT...\n"
    "       rwytoll-export --run EE [--dir DIR] [--period|--summary] [-o FILE | --out-dir DIR]\n"
    "Writes rwytoll's period results files (optEEc.tmp) and airport summary files (optEEc.tmpp)\n"
    "as CSV: to standard output, to FILE (-o, one input only), or into DIR as NAME-period.csv and\n"
    "NAME-summary.csv (NAME: the input's name without .tmp or .tmpp).\n"
    "  --period, --summary  the kind of every INPUT (default: told by the name, .tmp or .tmpp);\n"
    "                       with --run, the one file of the run to take\n"
    "  --run EE             the files of the run whose run string starts with the two characters\n"
    "                       EE, in DIR (--dir, default .); without --period or --summary both\n"
    "                       files, those that exist, which needs --out-dir\n";

// One of the two kinds of file, with the names of its CSV columns in field order.
struct FileKind {
  const char* line;    // what its lines are called in messages
  const char* suffix;  // of the CSV written into --out-dir
  Layout layout;
  std::vector<std::string> names;
};

std::vector<std::string> numbered(const char* stem) {
  std::vector<std::string> out;
  for (int c = 1; c <= 24; ++c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s_%02d", stem, c);
    out.push_back(buf);
  }
  return out;
}

std::vector<std::string> joined(std::vector<std::string> head, std::vector<std::string> a,
                                std::vector<std::string> b) {
  head.insert(head.end(), a.begin(), a.end());
  head.insert(head.end(), b.begin(), b.end());
  return head;
}

const FileKind& period_kind() {
  static const FileKind kind{
      "a period results line", "-period.csv", make_layout(PERIOD_LINE_LAYOUT),
      joined({"airport", "stamp1", "stamp2", "stamp3", "stamp4", "traffic", "traffic_opt1",
              "toll_uniform", "gain_opt1", "gain_atomistic", "revenue_uniform_opt2",
              "revenue_external_opt1"},
             numbered("cbase"), numbered("cdel"))};
  return kind;
}

const FileKind& summary_kind() {
  static const FileKind kind{
      "an airport summary line", "-summary.csv", make_layout(SUMMARY_LINE_LAYOUT),
      joined({"airport", "gain_opt1_musd", "gain_atomistic_musd", "gain_opt2_musd",
              "revenue_uniform_opt2_musd", "revenue_external_opt1_musd", "revenue_own_opt1_musd",
              "revenue_uniform_atomistic_musd", "delay_factor_mean", "delay_factor_mean_opt1",
              "traffic_total", "traffic_total_opt1", "traffic_total_opt2", "share_max",
              "concentration_mean"},
             numbered("count"), numbered("traffic_opt1"))};
  return kind;
}

// A field of a layout: where its columns start (0-based), how many and how to read them.
struct FieldCols {
  LayoutItem::Kind kind;
  std::size_t start, width;
  int decimals;
};

std::vector<FieldCols> field_columns(const Layout& layout, std::size_t* record_width) {
  std::vector<FieldCols> out;
  std::size_t col = 0;
  for (const LayoutItem& it : layout.items) {
    if (it.is_field()) out.push_back({it.kind, col, it.width, it.decimals});
    col += it.width;
  }
  *record_width = col;
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A text as an RFC 4180 cell: quoted when it holds a comma, a quote or a line break.
void append_text_cell(std::string& out, std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(s);
    return;
  }
  out += '"';
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Where a conversion writes: a stream with a buffer, handed on in large writes.
struct Sink {
  std::FILE* f;
  std::string path;  // for messages: the final target, or "standard output"
  std::string buf;
  bool failed = false;

  Sink(std::FILE* file, std::string name) : f(file), path(std::move(name)) {}
  void flush() {
    if (!buf.empty() && std::fwrite(buf.data(), 1, buf.size(), f) != buf.size()) failed = true;
    buf.clear();
  }
  void row_done() {
    buf += "\r\n";
    if (buf.size() >= (1u << 20)) flush();
  }
};

// Asterisk fields met in one input, for the warning.
struct Stars {
  long count = 0;
  long first_line = 0;
  std::string first_column;
};

// Convert one line into a CSV row appended to *out. Returns false with *error set when the line
// has the wrong length or a field that is no number.
bool convert_line(std::string_view line, const FileKind& kind, const std::vector<FieldCols>& fields,
                  std::size_t record_width, long line_no, Stars* stars, std::string* out,
                  std::string* error) {
  if (line.size() != record_width) {
    *error = "line " + std::to_string(line_no) + " has " + std::to_string(line.size()) +
             " columns; " + kind.line + " has " + std::to_string(record_width);
    return false;
  }
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const FieldCols& fc = fields[k];
    std::string_view text = line.substr(fc.start, fc.width);
    if (k > 0) *out += ',';
    if (fc.kind == LayoutItem::A) {
      append_text_cell(*out, text);
      continue;
    }
    if (text.find_first_not_of('*') == std::string_view::npos) {
      if (stars->count++ == 0) {
        stars->first_line = line_no;
        stars->first_column = kind.names[k];
      }
      continue;  // an empty cell
    }
    std::string_view t = trimmed(text);
    if (t == "NaN" || t == "Infinity" || t == "-Infinity") {
      *out += t == "NaN" ? "NaN" : (t == "Infinity" ? "inf" : "-inf");
      continue;
    }
    char buf[400];
    char* end = nullptr;
    bool ok;
    if (fc.kind == LayoutItem::I) {
      int v = 0;
      ok = read_int_field(text, &v);
      end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    } else {
      double v = 0;
      ok = read_real_field(text, fc.decimals, &v);
      end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr;
    }
    if (!ok) {
      *error = "line " + std::to_string(line_no) + ", columns " + std::to_string(fc.start + 1) +
               "-" + std::to_string(fc.start + fc.width) + " (" + kind.names[k] + "): '" +
               std::string(text) + "' is not a number";
      return false;
    }
    out->append(buf, end);
  }
  return true;
}

// The lines of an open file, read in large pieces; a last line without a line end is a line too.
struct LineReader {
  int fd = -1;
  std::string buf;
  std::size_t at = 0;
  bool eof = false;
  int error = 0;

  bool next(std::string* line) {
    for (;;) {
      const std::size_t lf = buf.find('\n', at);
      if (lf != std::string::npos) {
        line->assign(buf, at, lf - at);
        at = lf + 1;
        return true;
      }
      if (eof) {
        if (at >= buf.size()) return false;
        line->assign(buf, at, std::string::npos);
        at = buf.size();
        return true;
      }
      buf.erase(0, at);
      at = 0;
      const std::size_t used = buf.size();
      buf.resize(used + (1 << 20));
      ssize_t r;
      do r = ::read(fd, buf.data() + used, 1 << 20);
      while (r < 0 && errno == EINTR);
      buf.resize(used + static_cast<std::size_t>(r > 0 ? r : 0));
      if (r < 0) error = errno;
      if (r <= 0) eof = true;
    }
  }
};

// Convert the file `input` of `kind` into `sink`. Returns false after writing the reason to
// standard error.
bool convert_file(const std::string& input, const FileKind& kind, Sink* sink) {
  // Opened as the program opens its inputs: a FIFO, a device or a folder is refused at once.
  int fd = -1;
  IoStatus st = open_input_file(1, input, FileStatus::old, false, &fd);
  if (!st.ok()) {
    std::fprintf(stderr, "rwytoll-export: cannot open %s: %s\n", escaped(input).c_str(),
                 st.code == IoCode::not_found ? "No such file or directory" : failure_reason(st).c_str());
    return false;
  }
  LineReader in;
  in.fd = fd;
  std::size_t record_width = 0;
  const std::vector<FieldCols> fields = field_columns(kind.layout, &record_width);
  for (std::size_t k = 0; k < kind.names.size(); ++k) {
    if (k > 0) sink->buf += ',';
    sink->buf += kind.names[k];
  }
  sink->row_done();
  Stars stars;
  std::string line, error;
  long line_no = 0;
  while (in.next(&line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!convert_line(line, kind, fields, record_width, line_no, &stars, &sink->buf, &error)) {
      std::fprintf(stderr, "rwytoll-export: %s: %s\n", escaped(input).c_str(), escaped(error).c_str());
      ::close(fd);
      return false;
    }
    sink->row_done();
  }
  ::close(fd);
  if (in.error != 0) {
    std::fprintf(stderr, "rwytoll-export: cannot read %s: %s\n", escaped(input).c_str(), std::strerror(in.error));
    return false;
  }
  sink->flush();
  if (sink->failed) {
    std::fprintf(stderr, "rwytoll-export: cannot write %s: %s\n", sink->path.c_str(), std::strerror(errno));
    return false;
  }
  if (stars.count > 0) {
    std::fprintf(stderr,
                 "rwytoll-export: warning: %s: %ld field%s of asterisks (a value too wide for its "
                 "columns) written as empty cells; the first at line %ld, %s\n",
                 input.c_str(), stars.count, stars.count == 1 ? "" : "s", stars.first_line,
                 stars.first_column.c_str());
  }
  return true;
}

// A CSV under construction: written to a temporary file beside its target, renamed at the end.
struct Pending {
  std::string target, temp;
  std::FILE* f = nullptr;
};

bool open_pending(const std::string& target, Pending* p) {
  fs::path t(target);
  fs::path dir = t.has_parent_path() ? t.parent_path() : fs::path(".");
  std::string tmpl = (dir / ("." + t.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    std::fprintf(stderr, "rwytoll-export: cannot create a file in %s: %s\n", dir.string().c_str(),
                 std::strerror(errno));
    return false;
  }
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);  // the permissions of an ordinary new file, not mkstemp's 0600
  p->target = target;
  p->temp = tmpl;
  p->f = ::fdopen(fd, "wb");
  return true;
}

struct Options {
  const FileKind* kind = nullptr;  // --period or --summary
  std::string run, dir = ".", out_file, out_dir;
  bool has_run = false, has_out_file = false, has_out_dir = false;
  std::vector<std::string> inputs;
};

// Parse the arguments; false means a usage error. --help is answered here.
bool parse_options(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (a == "--period" || a == "--summary") {
      const FileKind* k = a == "--period" ? &period_kind() : &summary_kind();
      if (o->kind != nullptr && o->kind != k) return false;
      o->kind = k;
    } else if (a == "--run") {
      if (!value(&o->run) || o->run.size() != 2) return false;
      o->has_run = true;
    } else if (a == "--dir") {
      if (!value(&o->dir) || o->dir.empty()) return false;
    } else if (a == "-o") {
      if (!value(&o->out_file) || o->out_file.empty()) return false;
      o->has_out_file = true;
    } else if (a == "--out-dir") {
      if (!value(&o->out_dir) || o->out_dir.empty()) return false;
      o->has_out_dir = true;
    } else if (a.starts_with("-") && a != "-") {
      return false;
    } else {
      o->inputs.push_back(a);
    }
  }
  if (o->has_run == !o->inputs.empty()) return false;  // exactly one way of naming the inputs
  if (o->has_out_file && o->has_out_dir) return false;
  return true;
}

[[noreturn]] void usage_error(const char* why) {
  if (why != nullptr) std::fprintf(stderr, "rwytoll-export: %s\n", why);
  std::fputs(kUsage, stderr);
  std::exit(2);
}

std::string without_suffix(std::string name) {
  for (const char* s : {".tmpp", ".tmp"}) {
    if (name.size() > std::strlen(s) && name.ends_with(s)) return name.substr(0, name.size() - std::strlen(s));
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  open_standard_streams("rwytoll-export");
  if (int st = answer_habits(argc, argv, "rwytoll-export", kUsage); st >= 0) return st;
  Options o;
  if (!parse_options(argc, argv, &o)) usage_error(nullptr);

  // The inputs and their kinds.
  struct Input {
    std::string path;
    const FileKind* kind;
  };
  std::vector<Input> inputs;
  if (o.has_run) {
    const std::string stem = "opt" + o.run + "c";
    for (const FileKind* k : {&period_kind(), &summary_kind()}) {
      if (o.kind != nullptr && o.kind != k) continue;
      std::string path = (fs::path(o.dir) / (stem + (k == &period_kind() ? ".tmp" : ".tmpp"))).string();
      if (o.kind != nullptr || fs::exists(path)) inputs.push_back({path, k});
    }
    if (inputs.empty()) {
      std::fprintf(stderr, "rwytoll-export: no file %s.tmp or %s.tmpp in %s\n", stem.c_str(),
                   stem.c_str(), o.dir.c_str());
      return 1;
    }
    if (o.kind == nullptr && !o.has_out_dir)
      usage_error("--run without --period or --summary writes both files: give --out-dir");
  } else {
    for (const std::string& path : o.inputs) {
      const FileKind* k = o.kind;
      if (k == nullptr && path.ends_with(".tmpp")) k = &summary_kind();
      if (k == nullptr && path.ends_with(".tmp")) k = &period_kind();
      if (k == nullptr) {
        std::string why = "cannot tell the kind of " + path + " from its name: add --period or --summary";
        usage_error(why.c_str());
      }
      inputs.push_back({path, k});
    }
  }
  if (inputs.size() > 1 && !o.has_out_dir) usage_error("several inputs need --out-dir");

  // Where each CSV goes.
  std::vector<std::string> targets;
  if (o.has_out_dir) {
    std::error_code ec;
    fs::create_directories(o.out_dir, ec);
    if (ec) {
      std::fprintf(stderr, "rwytoll-export: cannot create folder %s: %s\n", o.out_dir.c_str(),
                   ec.message().c_str());
      return 1;
    }
    for (const Input& in : inputs) {
      std::string name = without_suffix(fs::path(in.path).filename().string()) + in.kind->suffix;
      std::string target = (fs::path(o.out_dir) / name).string();
      for (const std::string& t : targets) {
        if (t == target) {
          std::fprintf(stderr, "rwytoll-export: two inputs would both be written to %s\n", target.c_str());
          return 1;
        }
      }
      targets.push_back(target);
    }
  } else if (o.has_out_file) {
    targets.push_back(o.out_file);
  }

  // Never write onto an input: a target (or standard output) that is one of the inputs, by any
  // path or link, is refused before anything is written.
  {
    struct stat out;
    std::vector<std::pair<std::string, struct stat>> written;
    for (const std::string& t : targets)
      if (::stat(t.c_str(), &out) == 0) written.push_back({t, out});
    if (targets.empty() && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode))
      written.push_back({"standard output", out});
    for (const Input& in : inputs) {
      struct stat st;
      if (::stat(in.path.c_str(), &st) != 0) continue;
      for (const auto& [name, w] : written) {
        if (w.st_dev == st.st_dev && w.st_ino == st.st_ino) {
          std::fprintf(stderr, "rwytoll-export: the output %s is the input %s: the CSV must not be written into it; write it elsewhere\n",
                       escaped(name).c_str(), escaped(in.path).c_str());
          return 2;
        }
      }
    }
  }

  if (targets.empty()) {
    Sink sink(stdout, "standard output");
    bool ok = convert_file(inputs[0].path, *inputs[0].kind, &sink);
    if (std::fflush(stdout) != 0 && ok) {
      std::fprintf(stderr, "rwytoll-export: cannot write standard output: %s\n", std::strerror(errno));
      ok = false;
    }
    return ok ? 0 : 1;
  }

  std::vector<Pending> pending(inputs.size());
  bool ok = true;
  for (std::size_t k = 0; ok && k < inputs.size(); ++k) {
    ok = open_pending(targets[k], &pending[k]);
    if (!ok) break;
    Sink sink(pending[k].f, targets[k]);
    ok = convert_file(inputs[k].path, *inputs[k].kind, &sink);
    if (std::fclose(pending[k].f) != 0 && ok) {
      std::fprintf(stderr, "rwytoll-export: cannot write %s: %s\n", targets[k].c_str(), std::strerror(errno));
      ok = false;
    }
    pending[k].f = nullptr;
  }
  for (Pending& p : pending) {
    if (p.temp.empty()) continue;
    if (ok && std::rename(p.temp.c_str(), p.target.c_str()) != 0) {
      std::fprintf(stderr, "rwytoll-export: cannot rename %s to %s: %s\n", p.temp.c_str(),
                   p.target.c_str(), std::strerror(errno));
      ok = false;
    }
    if (!ok) std::remove(p.temp.c_str());
  }
  return ok ? 0 : 1;
}
