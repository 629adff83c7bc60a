/*
 * Turns a fixed-width results file into CSV text and numbers in one pass. convert_file opens the
 * input, takes lines from LineReader and has convert_line cut each one by the table's columns,
 * appending cells straight to the sink's buffer while filling two vectors that are reused from
 * line to line. The buffer goes to the stream whenever it reaches 1 MiB and once more at the end,
 * and the sink's failed flag is looked at only after that last write. The visitor runs once a line
 * has converted whole, so it does not see a rejected one.
 */
#include "export/convert.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "records/channels.h"
#include "records/fields.h"
#include "records/status.h"

namespace {

// Strips blanks only, not tabs. The result is a view into s, empty when s is all blanks.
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
    // A quote inside a quoted cell is doubled, so a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A short write only sets the flag; the buffer is emptied either way, so conversion goes on with
// bounded memory and convert_file reports the failure at the end.
void flush(CsvSink* sink) {
  if (!sink->buf.empty() && std::fwrite(sink->buf.data(), 1, sink->buf.size(), sink->f) != sink->buf.size())
    sink->failed = true;
  sink->buf.clear();
}

void row_done(CsvSink* sink) {
  sink->buf += "\r\n";
  // Tested only between rows, so the buffer can pass 1 MiB by part of a row.
  if (sink->buf.size() >= (1u << 20)) flush(sink);
}

// What one line is being converted into: CSV text (when `csv` is given) and numbers.
struct LineOut {
  std::string* csv;
  // Both vectors must already have one entry per output column: convert_line indexes them and does
  // not grow them.
  std::vector<double>* values;
  std::vector<unsigned char>* starred;
};

// Convert one line. Returns false with *error set when the line has the wrong length or a field
// that is no number.
bool convert_line(std::string_view line, const LineTable& table, long line_no, StarCount* stars, LineOut out,
                  std::string* error) {
  const std::vector<OutputColumn>& cols = line_columns(table);
  const std::size_t width = line_width(table);
  // Cells are cut at fixed offsets, so a line of another length is turned away before anything is
  // appended for it.
  if (line.size() != width) {
    *error = "line " + std::to_string(line_no) + " has " + std::to_string(line.size()) + " columns; " + table.line +
             " has " + std::to_string(width);
    return false;
  }
  std::string* csv = out.csv;
  for (std::size_t k = 0; k < cols.size(); ++k) {
    const OutputColumn& col = cols[k];
    const std::size_t w = static_cast<std::size_t>(col.field->width);
    std::string_view text = line.substr(col.start, w);
    // The vectors still hold the previous line's results, so both entries are reset before the
    // branches below that leave early.
    double& value = (*out.values)[k];
    (*out.starred)[k] = 0;
    value = NAN;
    // The comma goes out before the field is examined, so a field that appends nothing still keeps
    // its column: asterisks in the second of three give a,,c.
    if (csv != nullptr && k > 0) *csv += ',';
    if (col.field->form == 'A') {
      if (csv != nullptr) append_text_cell(*csv, text);
      continue;
    }
    // Only a field made up entirely of asterisks counts; a mixed one such as **1 goes on to the
    // number readers.
    if (text.find_first_not_of('*') == std::string_view::npos) {
      // The count is still 0 for the first such field of the input alone, so later ones do not
      // overwrite its line and column name.
      if (stars->count++ == 0) {
        stars->first_line = line_no;
        stars->first_column = col.name;
      }
      (*out.starred)[k] = 1;
      continue;  // an empty cell
    }
    std::string_view t = trimmed(text);
    // The match is exact after trimming, and the CSV spells the infinities inf and -inf. Other
    // spellings are left to the field readers.
    if (t == "NaN" || t == "Infinity" || t == "-Infinity") {
      if (csv != nullptr) *csv += t == "NaN" ? "NaN" : (t == "Infinity" ? "inf" : "-inf");
      value = t == "NaN" ? NAN : (t == "Infinity" ? INFINITY : -INFINITY);
      continue;
    }
    // Fixed notation has no exponent, so a double can be long: the largest has 309 digits before
    // the point and the smallest needs 324 places after it.
    char buf[400];
    char* end = nullptr;
    bool ok;
    if (col.field->form == 'I') {
      int v = 0;
      ok = read_int_field(text, &v);
      end = std::to_chars(buf, buf + sizeof buf, v).ptr;
      value = v;
    } else {
      double v = 0;
      ok = read_real_field(text, col.field->decimals, &v);
      // Without a precision, to_chars gives the fewest digits that read back as the same double,
      // so 0.5 stays 0.5 and a million is 1000000.
      end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr;
      value = v;
    }
    // The number is already formatted here but reaches the CSV only once the field is accepted.
    // The message counts columns from 1: start 10 and width 5 give 11-15.
    if (!ok) {
      *error = "line " + std::to_string(line_no) + ", columns " + std::to_string(col.start + 1) + "-" +
               std::to_string(col.start + w) + " (" + col.name + "): '" + std::string(text) + "' is not a number";
      return false;
    }
    if (csv != nullptr) csv->append(buf, end);
  }
  return true;
}

// The lines of an open file, read in large pieces; a last line without a line end is a line too.
struct LineReader {
  int fd = -1;
  std::string buf;
  // Offset of the first byte not yet handed out; the bytes before it are dropped only when more
  // input is read.
  std::size_t at = 0;
  bool eof = false;
  // The errno of a failed read. next() then ends as it does at end of file, so the caller must
  // look here to tell the two apart.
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
      // Only the unfinished line is kept and moved to the front, so the buffer holds at most that
      // line and one more piece.
      buf.erase(0, at);
      at = 0;
      const std::size_t used = buf.size();
      buf.resize(used + (1 << 20));
      ssize_t r;
      do r = ::read(fd, buf.data() + used, 1 << 20);
      while (r < 0 && errno == EINTR);
      // Cut back to the bytes really read; the zero bytes that resize added would otherwise be
      // taken for text.
      buf.resize(used + static_cast<std::size_t>(r > 0 ? r : 0));
      if (r < 0) error = errno;
      if (r <= 0) eof = true;
    }
  }
};

}  // namespace

bool convert_file(const std::string& input, const LineTable& table, CsvSink* sink, LineVisitor visitor,
                  StarCount* stars, std::string* error) {
  // Opened as the program opens its inputs: a FIFO, a device or a folder is refused at once.
  int fd = -1;
  IoStatus st = open_input_file(INPUT_UNIT, input, FileStatus::old, false, &fd);
  if (!st.ok()) {
    *error = "cannot open " + escaped(input) + ": " +
             (st.code == IoCode::not_found ? "No such file or directory" : failure_reason(st));
    return false;
  }
  LineReader in;
  in.fd = fd;
  const std::vector<OutputColumn>& cols = line_columns(table);
  // The header is written before any line is read, so an empty input still gives a header row.
  if (sink != nullptr) {
    for (std::size_t k = 0; k < cols.size(); ++k) {
      if (k > 0) sink->buf += ',';
      sink->buf += cols[k].name;
    }
    row_done(sink);
  }
  std::vector<double> values(cols.size());
  std::vector<unsigned char> starred(cols.size());
  // The CSV pointer stays good across flushes, because flush empties the sink's string and does
  // not replace it.
  const LineOut out{sink != nullptr ? &sink->buf : nullptr, &values, &starred};
  std::string line;
  long line_no = 0;
  while (in.next(&line)) {
    ++line_no;
    // One carriage return is dropped before the width test, so files with CR LF line ends pass it
    // too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!convert_line(line, table, line_no, stars, out, error)) {
      *error = escaped(input) + ": " + escaped(*error);
      ::close(fd);
      return false;
    }
    if (sink != nullptr) row_done(sink);
    // The code is a view into line and the spans lie over the reused vectors, so a visitor must
    // copy whatever it wants to keep after the call.
    if (visitor.visit != nullptr)
      visitor.visit(visitor.state, {std::string_view(line).substr(0, cols[0].field->width), values, starred});
  }
  ::close(fd);
  if (in.error != 0) {
    *error = "cannot read " + escaped(input) + ": " + std::strerror(in.error);
    return false;
  }
  if (sink != nullptr) {
    flush(sink);
    if (sink->failed) {
      *error = "cannot write " + sink->path + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

std::string star_warning(const std::string& input, const StarCount& stars) {
  if (stars.count == 0) return {};
  return input + ": " + std::to_string(stars.count) + " field" + (stars.count == 1 ? "" : "s") +
         " of asterisks (a value too wide for its columns) written as empty cells; the first at line " +
         std::to_string(stars.first_line) + ", " + stars.first_column;
}
