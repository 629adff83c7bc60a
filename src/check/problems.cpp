/*
 * Writes and counts the problem lines and words their parts. Single problems go straight to the
 * log; repeating ones pass through a Repeating that the caller keeps for one file and must hand to
 * finish_repeated after the last record, or the count of unshown lines is lost.
 */
#include "check/problems.h"

#include <algorithm>

namespace {

const char* severity_word(Severity s) { return s == Severity::error ? "error" : "warning"; }

void count(ProblemLog& log, Severity s) { ++(s == Severity::error ? log.errors : log.warnings); }

}  // namespace

void report(ProblemLog& log, Severity s, const std::string& file, long record, const std::string& message) {
  std::fprintf(log.out, "%s:%ld: %s: %s\n", escaped(file).c_str(), record, severity_word(s), escaped(message).c_str());
  count(log, s);
}

void report_error(ProblemLog& log, const std::string& file, long record, const std::string& message) {
  report(log, Severity::error, file, record, message);
}

void report_warning(ProblemLog& log, const std::string& file, long record, const std::string& message) {
  report(log, Severity::warning, file, record, message);
}

void report_repeated(ProblemLog& log, Repeating& kind, const std::string& file, long record,
                     const std::string& message) {
  // With `all` set this branch is taken each time, so `more` stays 0 and finish_repeated writes
  // nothing.
  if (log.all || kind.shown < SHOWN_PER_FILE) {
    ++kind.shown;
    report(log, kind.severity, file, record, message);
    return;
  }
  if (kind.more++ == 0) kind.first_more = record;
  // A problem that is not shown still counts in the totals, which is why finish_repeated counts
  // nothing itself.
  count(log, kind.severity);
}

void finish_repeated(ProblemLog& log, const Repeating& kind, const std::string& file) {
  if (kind.more == 0) return;
  std::fprintf(log.out, "%s:%ld: %s: %ld more %s from this record on (--all shows them)\n", escaped(file).c_str(),
               kind.first_more, severity_word(kind.severity), kind.more, kind.what);
}

bool opened(ProblemLog& log, const std::string& file, const IoStatus& st) {
  if (st.ok()) return true;
  report_error(log, file, 0,
               st.code == IoCode::not_found ? "file not found" : "the file cannot be read: " + failure_reason(st));
  return false;
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::string not_a_number(std::string_view record, Columns c) {
  // The start is held to the record's length because substr throws when it begins past the end.
  // For columns 4-10 of a 6-character record this takes 3 characters, which the resize pads with
  // blanks to the field's 7.
  std::string text(record.substr(std::min(record.size(), static_cast<std::size_t>(c.first - 1)),
                                 static_cast<std::size_t>(c.last - c.first + 1)));
  text.resize(static_cast<std::size_t>(c.last - c.first + 1), ' ');
  return "columns " + std::to_string(c.first) + "-" + std::to_string(c.last) + " (" + quoted(text) +
         ") are not a number";
}

void add_category(CategoryList& list, int j, const std::string& note) {
  list.text += (list.n++ == 0 ? "" : ", ") + std::to_string(j) + note;
}
