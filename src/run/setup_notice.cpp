// The notice on standard error when the run string reads otherwise than the arguments look: the
// columns, their reading, why, and what to type for the run the arguments seem to mean.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "records/status.h"
#include "run/setup.h"

namespace {

// The same test as in setup_named.cpp. Both are in unnamed namespaces, so a change to one does not
// reach the other.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Cuts blanks at the end only; leading ones stay because they decide which columns the text falls
// in. A text of blanks alone becomes empty.
std::string trimmed(std::string s) {
  const std::size_t end = s.find_last_not_of(' ');
  s.resize(end == std::string::npos ? 0 : end + 1);
  return s;
}

// The arguments joined as GETCL joins them, without the cut to 8 columns.
std::string uncut_join(std::span<const std::string> args) {
  std::string s;
  // Trimming before each blank is added means an empty argument in the middle leaves no gap: "15",
  // "" and "1" give "15 1". An empty first argument does leave a leading blank, which moves
  // everything by one column.
  for (std::size_t k = 0; k < args.size(); ++k) s = k == 0 ? args[0] : trimmed(s) + ' ' + args[k];
  return trimmed(s);
}

std::vector<std::string> words_of(const std::string& s) {
  std::vector<std::string> w;
  std::size_t i = 0;
  while ((i = s.find_first_not_of(' ', i)) != std::string::npos) {
    // For the last word find returns npos, and the minimum turns that into the end of the text.
    // Words are never empty, so callers may look at their first character.
    const std::size_t j = std::min(s.find(' ', i), s.size());
    w.push_back(s.substr(i, j - i));
    i = j;
  }
  return w;
}

std::string q(std::string_view s) { return "'" + escaped(s) + "'"; }

// The position may come straight from the run string, so it can lie outside the list and must be
// tested before it is used as an index.
std::string code_of(int k, const AirportCodes& codes) {
  if (k < 1 || k > NAPT) return "not in the list";
  return escaped(codes[static_cast<std::size_t>(k)]);
}

std::string elasticity_text(int tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

// The elasticity in tenths that the word seems to mean: one digit d is 0.d, two digits as they
// stand, a number with a point (and a sign) its size in tenths.
std::optional<int> meant_tenths(std::string w) {
  if (!w.empty() && (w[0] == '-' || w[0] == '+')) w.erase(0, 1);
  // Here "2" means 0.2, as tenths, unlike the named form where "2" is 2.0. Zero gives no value
  // because it is not a valid elasticity to suggest.
  if (all_digits(w) && w.size() <= 2) return std::stoi(w) == 0 ? std::nullopt : std::optional<int>(std::stoi(w));
  const std::size_t point = w.find('.');
  // Digits without a point that reach this line, such as "150", have no clear meaning, nor has a
  // text with two points.
  if (point == std::string::npos || w.find('.', point + 1) != std::string::npos) return std::nullopt;
  std::string whole = w.substr(0, point), frac = w.substr(point + 1);
  if (!(whole.empty() || all_digits(whole)) || !(frac.empty() || all_digits(frac)) || (whole + frac).empty())
    return std::nullopt;
  while (!whole.empty() && whole[0] == '0') whole.erase(0, 1);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  // "12.5" and "1.25" do not fit in two columns of tenths, so no value is suggested rather than a
  // rounded one.
  if (whole.size() > 1 || frac.size() > 1) return std::nullopt;
  const int t = (whole.empty() ? 0 : whole[0] - '0') * 10 + (frac.empty() ? 0 : frac[0] - '0');
  return t == 0 ? std::nullopt : std::optional<int>(t);
}

std::optional<int> position(const std::string& w) {
  // Three digits is the width of an airport field, and the limit also keeps std::stoi within
  // range.
  if (!all_digits(w) || w.size() > 3) return std::nullopt;
  const int k = std::stoi(w);
  return k >= 1 && k <= NAPT ? std::optional<int>(k) : std::nullopt;
}

// The airports the words after the elasticity seem to mean: "A B", "A" alone or "A-B".
bool meant_range(const std::vector<std::string>& w, int* a, int* b) {
  // Both stay empty for any other number of words, and one bad part is enough to give up. Two
  // airports in the wrong order are swapped, so "15 9 3" leads to a suggestion of 3 to 9.
  std::optional<int> x, y;
  if (w.size() == 3) {
    x = position(w[1]);
    y = position(w[2]);
  } else if (w.size() == 2) {
    const std::size_t dash = w[1].find('-');
    x = position(w[1].substr(0, dash));
    y = dash == std::string::npos ? x : position(w[1].substr(dash + 1));
  }
  if (!x || !y) return false;
  *a = std::min(*x, *y);
  *b = std::max(*x, *y);
  return true;
}

// One argument that holds the 8 columns themselves, each field a whole number standing alone in
// it (blanks around its digits, none between them): the run string the rwytoll-spread jobs and the
// run log's reproductions are given.
bool explicit_columns(std::span<const std::string> args) {
  // An example is "15  1 74" given as one argument: "15", "  1" and " 74" are its three fields.
  if (args.size() != 1 || args[0].size() != 8) return false;
  for (auto [at, width] : {std::pair{0, 2}, {2, 3}, {5, 3}}) {
    const std::string field = args[0].substr(static_cast<std::size_t>(at), static_cast<std::size_t>(width));
    const std::size_t a = field.find_first_not_of(' '), z = field.find_last_not_of(' ');
    // Everything between the first and last nonblank must be digits, so a field of "1 2" fails, as
    // does a blank one.
    if (a == std::string::npos || !all_digits(field.substr(a, z - a + 1))) return false;
  }
  return true;
}

// The digits are placed to stand right under the characters of the quoted run string in the line
// above, so the blanks here must match the head of that line in run_string_notice.
const char* kRuler = "  columns      12345678   1-2: elasticity in tenths, 3-5: first airport, 6-8: last airport\n";

}  // namespace

// read_run_string reports one bad field at a time, so each one found is blanked in a copy and the
// copy is read again. This relies on blanks being readable: if the same columns were reported
// again, the loop would not end. A failure that names no columns (first below 1) also stops it.
std::vector<Columns> run_string_bad_columns(const std::string& RUNSTR) {
  std::vector<Columns> bad;
  std::string copy = RUNSTR;
  double e;
  int a, z;
  Columns c;
  while (!read_run_string(copy, e, a, z, &c).ok() && c.first >= 1) {
    bad.push_back(c);
    for (int i = c.first - 1; i < c.last && i < static_cast<int>(copy.size()); ++i)
      copy[static_cast<std::size_t>(i)] = ' ';
  }
  return bad;
}

// Works in stages: decide whether a notice is due, describe what was read, gather the reasons,
// then build the command to suggest. When read is false, ELAST, IAPT1 and IAPT2 play no part in
// the result.
RunStringReading run_string_reading(std::span<const std::string> args, const std::string& RUNSTR, bool read,
                                    double ELAST, int IAPT1, int IAPT2, const AirportCodes& codes) {
  RunStringReading out;
  if (is_named_form(args)) return out;
  const std::string full = uncut_join(args);
  const std::vector<std::string> w = words_of(full);
  // What the cut to 8 columns drops: "15 100 200" keeps "15 100 2" and loses "00".
  const std::string lost = full.size() > 8 ? trimmed(full.substr(8)) : "";
  // Arguments are plain when the numbers typed are the numbers read. The order of the tests
  // matters: the digit and length checks come before std::stoi, which could throw on other words.
  const bool plain_words = read && lost.find_first_not_of(' ') == std::string::npos && w.size() == 3 &&
                           all_digits(w[0]) && all_digits(w[1]) && all_digits(w[2]) && w[0].size() == 2 &&
                           RUNSTR.compare(0, 2, w[0]) == 0 && w[1].size() <= 3 && w[2].size() <= 3 &&
                           IAPT1 == std::stoi(w[1]) && IAPT2 == std::stoi(w[2]);
  const bool plain = plain_words || (read && explicit_columns(args));
  // A reversed range reads without error but covers no airport, so it gets a notice even when the
  // arguments are plain.
  const bool empty = read && IAPT2 < IAPT1;
  if (plain && !empty) return out;  // a range outside the list is refused with its own message
  out.shown = true;
  out.read = read;
  std::string given;
  for (const std::string& a : args) given += (given.empty() ? "" : " ") + q(a);
  out.given = args.empty() ? std::string("no arguments") : "from " + given;
  if (!read) {
    std::string cols;
    for (Columns c : run_string_bad_columns(RUNSTR)) {
      cols += cols.empty() ? "" : ", ";
      cols += "columns " + std::to_string(c.first) + "-" + std::to_string(c.last) + " (" +
              q(std::string_view(RUNSTR).substr(static_cast<std::size_t>(c.first - 1),
                                                static_cast<std::size_t>(c.last - c.first + 1))) +
              ")";
    }
    out.not_numbers = cols;
  } else {
    char e[64];
    // Negating 0 gives -0.0, which %g prints as "-0"; the test avoids that. ELAST holds the
    // negative value, so columns "15" show as 1.5, used as -1.5.
    std::snprintf(e, sizeof e, "%g", -ELAST == 0 ? 0.0 : -ELAST);
    char used[64];
    std::snprintf(used, sizeof used, "%g", ELAST == 0 ? 0.0 : ELAST);
    // run_string_notice breaks this text into lines at each "), ", so that sequence must stay
    // between the three parts and appear nowhere else.
    out.read_as = "elasticity " + q(RUNSTR.substr(0, 2)) + " = " + e + " (used as " + used + "), first airport " +
                  q(RUNSTR.substr(2, 3)) + " = " + std::to_string(IAPT1) + " (" + code_of(IAPT1, codes) +
                  "), last airport " + q(RUNSTR.substr(5, 3)) + " = " + std::to_string(IAPT2) + " (" +
                  code_of(IAPT2, codes) + ")";
    const RunFiles f = run_files(RUNSTR.substr(0, 2));
    // The empty range is tested first, so a reversed range is described as processing nothing even
    // if it also lies outside the list.
    if (empty)
      out.so = "no airport is processed (the last airport comes before the first); " + q(f.period) + ", " +
               q(f.summary) + " and " + q(f.trace) + " are created if missing and get no line";
    else if (range_refused(IAPT1, IAPT2))
      out.so = "the run is refused: the range runs outside the airport list 1 to " + std::to_string(NAPT);
    else
      out.so = "airports " + std::to_string(IAPT1) + " to " + std::to_string(IAPT2) + " into " + q(f.period) + " and " +
               q(f.summary);
  }

  std::vector<std::string>& why = out.why;
  if (args.empty())
    why.push_back("there are no arguments: the run string is all blanks");
  else if (w.size() != 3)
    why.push_back("the arguments hold " + std::to_string(w.size()) + (w.size() == 1 ? " word" : " words") +
                  ", not three numbers (elasticity, first airport, last airport)");
  // The point, the sign and the length are separate tests, so "-1.5" gets three reasons.
  if (!w.empty()) {
    const std::string& e = w[0];
    if (e.find('.') != std::string::npos)
      why.push_back("the elasticity " + q(e) + " has a decimal point: columns 1-2 hold tenths without one (15 is 1.5)");
    if (e[0] == '-' || e[0] == '+')
      why.push_back("the elasticity " + q(e) +
                    " has a sign: columns 1-2 hold the size alone (15 is the elasticity -1.5)");
    // With "5 1 74" columns 1-2 hold "5 ", columns 3-5 hold "1 7" and columns 6-8 hold "4", so
    // both airports read wrongly though only the elasticity was short.
    if (e.size() == 1)
      why.push_back("the elasticity " + q(e) +
                    " is one character: columns 1-2 take the blank after it, and "
                    "every column after them moves by one");
    else if (e.size() > 2)
      why.push_back("the elasticity " + q(e) +
                    " is longer than columns 1-2: its rest moves into the columns of the airports");
    else if (!args.empty() && RUNSTR.compare(0, 2, e) != 0)
      why.push_back("the elasticity " + q(e) + " does not start in column 1");
  }
  // A shifted elasticity already says why the airports' columns read otherwise.
  const bool shifted = !w.empty() && (w[0].size() != 2 || RUNSTR.compare(0, 2, w[0]) != 0);
  // Looks at the two airport words only; extra words are covered by the word count above. Taking
  // nine digits at most keeps std::stol within the range of a long.
  for (std::size_t k = 1; k < w.size() && k < 3; ++k) {
    const char* which = k == 1 ? "first" : "last";
    if (!all_digits(w[k]))
      why.push_back("the " + std::string(which) + " airport " + q(w[k]) + " is not a whole number");
    else if (read && !shifted &&
             ((k == 1 && std::stol(w[k].substr(0, 9)) != IAPT1) || (k == 2 && std::stol(w[k].substr(0, 9)) != IAPT2)))
      why.push_back("the " + std::string(which) + " airport " + q(w[k]) + " does not fit in its columns");
  }
  if (lost.find_first_not_of(' ') != std::string::npos)
    why.push_back("the arguments are longer than 8 columns: " + q(lost) + " is cut off");
  // Limited to plain arguments: in other cases the range may be reversed only because the columns
  // moved, and the reasons above explain that.
  if (read && empty && plain) why.push_back("the last airport comes before the first");
  if (read && (IAPT1 < 1 || IAPT1 > NAPT || IAPT2 < 1 || IAPT2 > NAPT) && !range_refused(IAPT1, IAPT2))
    why.push_back("the range " + std::to_string(IAPT1) + " to " + std::to_string(IAPT2) +
                  " runs outside the airport list 1 to " + std::to_string(NAPT));

  const std::optional<int> t = w.empty() ? std::nullopt : meant_tenths(w[0]);
  int a = 0, b = 0;
  const bool range = meant_range(w, &a, &b);
  // A command is suggested only when both the elasticity and the airports make sense. "1.5 74 1"
  // gives 15 tenths and 1 to 74, hence "rwytoll 15 1 74" and its named form; otherwise a general
  // example is shown.
  if (t && range) {
    const int tenths = *t;
    out.meant = true;
    out.type = "rwytoll " + std::string(1, static_cast<char>('0' + tenths / 10)) +
               static_cast<char>('0' + tenths % 10) + " " + std::to_string(a) + " " + std::to_string(b) +
               "   or   rwytoll --elasticity " + elasticity_text(tenths) + " --airports " + std::to_string(a) +
               (a == b ? "" : "-" + std::to_string(b));
  } else {
    out.type = "rwytoll 15 1 74   or   rwytoll --elasticity 1.5 --airports 1-" + std::to_string(NAPT) +
               "   (elasticity 1.5, airports 1 to " + std::to_string(NAPT) + ")";
  }
  return out;
}

namespace {

// `text` after the 14 columns of `head`, its words wrapped before column 100 onto lines that
// start with 14 blanks. A quoted text ('opt5 c.tmp') is one word.
std::string wrapped(const std::string& head, const std::string& text) {
  constexpr std::size_t kWidth = 100, kIndent = 14;
  std::string out = head, line;
  std::size_t at = 0;
  bool quoted = false;
  while (at < text.size()) {
    std::size_t end = at + 1;
    // Each word after the first starts with the blank before it, so joining words needs no
    // separator. The quote state is toggled for the starting character here and for the others in
    // the loop body, and a blank inside quotes does not end the word.
    for (quoted = quoted != (text[at] == '\''); end < text.size() && (quoted || text[end] != ' '); ++end)
      if (text[end] == '\'') quoted = !quoted;
    const std::string word = text.substr(at, end - at);
    // A line of exactly 100 columns still fits. The test for an empty line lets a word longer than
    // the width stand on its own line instead of leaving an empty one before it.
    if (!line.empty() && kIndent + line.size() + word.size() > kWidth) {
      out += line + "\n" + std::string(kIndent, ' ');
      // The indent already stands at the start of the new line, so the word's own leading blank is
      // dropped to keep the lines aligned.
      const std::size_t first = word.find_first_not_of(' ');
      line = first == std::string::npos ? "" : word.substr(first);
    } else {
      line += word;
    }
    at = end;
  }
  return out + line + "\n";
}

}  // namespace

std::string run_string_notice(std::span<const std::string> args, const std::string& RUNSTR, bool read, double ELAST,
                              int IAPT1, int IAPT2, const AirportCodes& codes) {
  const RunStringReading r = run_string_reading(args, RUNSTR, read, ELAST, IAPT1, IAPT2, codes);
  // An empty result means that there is nothing to tell the user.
  if (!r.shown) return {};
  std::string n = "rwytoll: notice: ";
  n += read ? "the run string reads otherwise than the arguments look; the run goes on as it reads\n"
            : "the run string cannot be read as numbers\n";
  n += "  run string  " + q(RUNSTR) + "  (" + r.given + ", joined by blanks and cut to 8 columns)\n";
  n += kRuler;
  if (!read) n += "  not numbers " + r.not_numbers + "\n";
  if (read) {
    // One line each for the elasticity and the two airports.
    std::string parts = r.read_as;
    // The step moves the search past the break just inserted, so the next search starts in the
    // text that follows it.
    for (std::size_t at = 0; (at = parts.find("), ", at)) != std::string::npos; at += 15)
      parts.replace(at, 3, ")\n              ");
    n += "  read as     " + parts + "\n";
  }
  if (read) n += wrapped("  so          ", r.so);
  // Only the first reason carries the "why" label. The others get a head of 14 blanks, the same
  // width, which wrapped needs for its line lengths to be right.
  for (std::size_t k = 0; k < r.why.size(); ++k) n += wrapped(k == 0 ? "  why         " : "              ", r.why[k]);
  n += std::string(r.meant ? "  you may mean  " : "  for example   ") + r.type + "\n";
  return n;
}
