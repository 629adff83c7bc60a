// The named form of rwytoll's command line (--elasticity E --airports A-B), turned into the run
// string that the positional arguments "EE A B" give.
#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "records/status.h"
#include "run/setup.h"

namespace {

// An empty text does not count as digits, so callers that allow an empty part, as in ".5" or "2.",
// must test for that themselves. Later std::stoi calls rely on this test, since std::stoi throws
// on text without a number.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The elasticity's size in tenths from its text: digits with at most one significant decimal, an
// optional sign; false with *why when the two columns cannot hold it.
bool elasticity_tenths(const std::string& text, int* tenths, std::string* why) {
  // The sign is dropped because only the size goes into the run string: "-1.5", "+1.5" and "1.5"
  // all give 15 tenths.
  std::string_view t = text;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
  // Without a point the position is npos and substr(0, npos) takes the whole text, so "2" has an
  // empty frac. Of "1.2.3" the frac is "2.3", which the digit test below refuses.
  const std::size_t point = t.find('.');
  std::string_view whole = t.substr(0, point);
  std::string_view frac = point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
  // Either side of the point may be empty but not both: ".5" and "2." pass, while "", "-" and "."
  // do not.
  const bool number =
      (whole.empty() || all_digits(whole)) && (frac.empty() || all_digits(frac)) && !(whole.empty() && frac.empty());
  const std::string shown = "'" + escaped(text) + "'";
  if (!number) {
    *why = "--elasticity " + shown + " is not a number: give the elasticity's size as 0.5, 1.5 or 2";
    return false;
  }
  while (!whole.empty() && whole[0] == '0') whole.remove_prefix(1);
  while (!frac.empty() && frac.back() == '0') frac.remove_suffix(1);
  // Zeros that carry no value are gone by now, so "01.50" is down to "1" and "5" and passes, while
  // "1.25" still has two decimals and is refused rather than rounded.
  if (frac.size() > 1) {
    *why = "--elasticity " + shown +
           " has more than one decimal: the run string holds the elasticity in tenths (columns 1-2), 0.1 to 9.9";
    return false;
  }
  // One digit at most may remain before the point, which keeps the result within 0 to 99. A bare
  // two-digit text such as "15" is probably the positional spelling, so its message adds that this
  // is 1.5 here.
  if (whole.size() > 1) {
    *why = "--elasticity " + shown + " is too large: the run string holds the elasticity in tenths (columns 1-2), " +
           "0.1 to 9.9" +
           (all_digits(text) && text.size() == 2
                ? " (the positional " + text + " is --elasticity " + text.substr(0, 1) + "." + text.substr(1) + ")"
                : "");
    return false;
  }
  *tenths = (whole.empty() ? 0 : whole[0] - '0') * 10 + (frac.empty() ? 0 : frac[0] - '0');
  // Catches each spelling of zero, such as "0", "-0.0" or "00", since all of them come down to 0
  // tenths.
  if (*tenths == 0) {
    *why = "--elasticity " + shown + ": the price elasticity must not be 0";
    return false;
  }
  return true;
}

// The option name of `arg` ("--airports" of "--airports=7") and its value, taken from the
// argument itself after '=' or from the next argument. False with *why when the value is missing.
bool option_value(std::span<const std::string> args, std::size_t* i, std::string* name, std::string* value,
                  std::string* why) {
  const std::string& a = args[*i];
  // The split is at the first '='. "--airports=" therefore yields an empty value and still returns
  // true; parse_named_form and elasticity_tenths refuse the empty value.
  const std::size_t eq = a.find('=');
  *name = a.substr(0, eq);
  if (eq != std::string::npos) {
    *value = a.substr(eq + 1);
    return true;
  }
  // The next argument is taken whatever it begins with, so that "--elasticity -1.5" works. Moving
  // *i onto it makes the caller's loop step over the value instead of reading it as an option.
  if (*i + 1 >= args.size()) {
    *why = *name + " needs a value";
    return false;
  }
  *value = args[++*i];
  return true;
}

// The positions of airport `part` (a position or a code) in `codes`; *why when there is none
// or more than one.
bool airport_position(const std::string& part, const AirportCodes& codes, int* k, std::string* why) {
  const std::string shown = "'" + escaped(part) + "'";
  // Text of digits alone is a position and is never looked up as a code.
  if (all_digits(part)) {
    // More than three digits become NAPT + 1, which the range test refuses, so std::stoi never
    // meets a number too big for an int.
    const int n = part.size() > 3 ? NAPT + 1 : std::stoi(part);
    if (n < 1 || n > NAPT) {
      *why = "--airports: " + shown + " is not a position in the airport list, 1 to " + std::to_string(NAPT);
      return false;
    }
    *k = n;
    return true;
  }
  // Collects all matching positions, not just the first, so that a code listed twice can be told
  // from a unique one. The list is indexed from 1.
  auto find = [&](bool any_case) {
    std::vector<int> at;
    for (int j = 1; j <= NAPT; ++j) {
      const std::string& c = codes[static_cast<std::size_t>(j)];
      bool same = c == part;
      if (any_case && !same && c.size() == part.size())
        same = std::equal(c.begin(), c.end(), part.begin(), [](char x, char y) {
          // std::toupper is undefined for negative values, which a plain char may hold, hence the
          // casts.
          return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
        });
      if (same) at.push_back(j);
    }
    return at;
  };
  // An exact match wins; case is ignored only when there is none, so codes that differ in case
  // alone can still be told apart.
  std::vector<int> at = find(false);
  if (at.empty()) at = find(true);
  if (at.empty()) {
    *why = "--airports: " + shown + " is neither a position 1 to " + std::to_string(NAPT) +
           " nor an airport code of alphabyapt.dat";
    return false;
  }
  if (at.size() > 1) {
    *why = "--airports: the code " + shown + " is at positions " + std::to_string(at[0]) + " and " +
           std::to_string(at[1]) + " of alphabyapt.dat: give the position";
    return false;
  }
  *k = at[0];
  return true;
}

}  // namespace

// Only the first argument decides. The name must end there or be followed by '=', so
// "--airports=7" counts and "--airportsX" does not.
bool is_named_form(std::span<const std::string> args) {
  if (args.empty()) return false;
  for (const char* name : {"--elasticity", "--airports"}) {
    const std::string& a = args[0];
    const std::size_t n = std::string_view(name).size();
    if (a.compare(0, n, name) == 0 && (a.size() == n || a[n] == '=')) return true;
  }
  return false;
}

bool parse_named_form(std::span<const std::string> args, NamedRun* n, std::string* why) {
  bool have_e = false, have_a = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      *why = "'" + escaped(a) + "' is not an option: the named form is --elasticity E --airports A-B alone";
      return false;
    }
    std::string name, value;
    if (!option_value(args, &i, &name, &value, why)) return false;
    // Points at the flag of the option just read, so one test serves both for an unknown name
    // (nullptr) and for a repeated option.
    bool* have = name == "--elasticity" ? &have_e : name == "--airports" ? &have_a : nullptr;
    if (have == nullptr) {
      *why = "unknown option " + escaped(name) + " (see rwytoll --help)";
      return false;
    }
    if (*have) {
      *why = name + " is given twice";
      return false;
    }
    *have = true;
    if (have == &have_e) {
      n->elasticity = value;
      if (!elasticity_tenths(value, &n->tenths, why)) return false;
    } else {
      n->airports = value;
      // The empty test comes first because front() and back() need a character. With no dash find
      // and rfind are both npos, so "7" passes; "1-74" passes; "1-2-3", "-7" and "7-" do not.
      if (value.empty() || value.find('-') != value.rfind('-') || value.front() == '-' || value.back() == '-') {
        *why = "--airports '" + escaped(value) + "' is not one airport nor a range A-B of two";
        return false;
      }
    }
  }
  if (!have_e || !have_a) {
    *why = std::string(have_e ? "--airports" : "--elasticity") + " is missing";
    return false;
  }
  return true;
}

bool command_run_string(std::span<const std::string> args, const AirportCodes& codes, std::string* RUNSTR,
                        std::string* why) {
  if (!is_named_form(args)) {
    GETCL(*RUNSTR, args);
    return true;
  }
  NamedRun n;
  std::string line;
  int first = 0, last = 0;
  // Each step runs only while ok holds, so line keeps the reason of the first failure, and the
  // program name and usage are added in one place below.
  bool ok = parse_named_form(args, &n, &line);
  if (ok) {
    const std::size_t dash = n.airports.find('-');
    ok = airport_position(n.airports.substr(0, dash), codes, &first, &line);
    // A single airport is a range of one: "7" gives 7 to 7, and the part after a dash replaces
    // last when there is one.
    if (ok) last = first;
    if (ok && dash != std::string::npos) ok = airport_position(n.airports.substr(dash + 1), codes, &last, &line);
    if (ok && last < first) {
      line = "--airports '" + escaped(n.airports) + "': the last airport (" + std::to_string(last) +
             ") comes before the first (" + std::to_string(first) + ")";
      ok = false;
    }
  }
  if (!ok) {
    *why = "rwytoll: " + line + "\n" + usage_line();
    return false;
  }
  // tenths is 1 to 99 here, so two digits always suffice: 15 gives "15" and 5 gives "05". The
  // leading zero keeps the airports from moving a column to the left.
  const char EE[3] = {static_cast<char>('0' + n.tenths / 10), static_cast<char>('0' + n.tenths % 10), '\0'};
  const std::string parts[] = {EE, std::to_string(first), std::to_string(last)};
  // Going through GETCL as typed arguments do gives the same run string: "--elasticity 1.5
  // --airports 1-74" passes on "15", "1" and "74".
  GETCL(*RUNSTR, parts);
  return true;
}
