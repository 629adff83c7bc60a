// rwytoll-check's problem lines: `file:record: error: message`, counted, with repeating kinds cut.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "records/fields.h"
#include "records/status.h"

// An error is a problem that stops the run; a warning one that the run goes through with figures
// that will surprise.
enum class Severity { error, warning };

// Lines of one repeating kind of problem shown per file (all of them with --all).
inline constexpr int SHOWN_PER_FILE = 10;

// A kind of problem that may repeat in a file: its first SHOWN_PER_FILE records are shown, the
// rest counted into one line.
struct Repeating {
  Severity severity;
  const char* what;  // plural, as in "15 more fields that are not numbers"
  int shown = 0;
  long more = 0, first_more = 0;
};

// Where the problem lines go and how many of each severity were reported.
struct ProblemLog {
  std::FILE* out = stdout;
  bool all = false;  // --all: every line of a repeating kind is shown
  long errors = 0, warnings = 0;
};

// Write one problem line of `file` at `record` (1 on; 0 for the file as a whole) and count it;
// control bytes taken from the files (a NUL in a code, say) are shown escaped.
void report(ProblemLog& log, Severity s, const std::string& file, long record, const std::string& message);
void report_error(ProblemLog& log, const std::string& file, long record, const std::string& message);
void report_warning(ProblemLog& log, const std::string& file, long record, const std::string& message);

// One more problem of the repeating kind `kind`: shown while the kind has lines left, else counted.
void report_repeated(ProblemLog& log, Repeating& kind, const std::string& file, long record,
                     const std::string& message);

// The line that counts what the repeating kind `kind` did not show in `file`; none when it showed all.
void finish_repeated(ProblemLog& log, const Repeating& kind, const std::string& file);

// Whether the open of `file` with status `st` succeeded; reports it as an error of the file when not.
bool opened(ProblemLog& log, const std::string& file, const IoStatus& st);

// `s` between single quotes.
std::string quoted(std::string_view s);

// `v` with up to ten significant digits ("%.10g").
std::string number(double v);

// "columns 4-10 ('  1.2x3') are not a number" for the field at `c` of `record`.
std::string not_a_number(std::string_view record, Columns c);

// Every field of `record` that is not a number, in column order: `parse(text, &columns)` reads
// the record as the program does and names the first such field; that field is blanked in a copy
// and the copy read again until it reads.
template <class Parse>
std::vector<Columns> bad_fields(std::string_view record, Parse&& parse) {
  std::vector<Columns> bad;
  Columns c;
  if (parse(record, &c)) return bad;  // the usual case, without a copy
  std::string copy(record);
  do {
    bad.push_back(c);
    for (int i = c.first - 1; i < c.last && i < static_cast<int>(copy.size()); ++i)
      copy[static_cast<std::size_t>(i)] = ' ';
  } while (!parse(std::string_view(copy), &c));
  return bad;
}

// Report the fields of `record` (record `record_no` of `file`) that are not numbers as problems of
// the kind `kind`; false when there are any.
template <class Parse>
bool fields_read(ProblemLog& log, Repeating& kind, const std::string& file, long record_no, std::string_view record,
                 Parse&& parse) {
  std::vector<Columns> bad = bad_fields(record, parse);
  for (Columns c : bad) report_repeated(log, kind, file, record_no, not_a_number(record, c));
  return bad.empty();
}

// A list of categories with an optional note each: "3, 7" or "16 size 530, 22 size 512".
struct CategoryList {
  std::string text;
  int n = 0;
};
// Add category j, followed by `note`, to the end of the list.
void add_category(CategoryList& list, int j, const std::string& note = "");
