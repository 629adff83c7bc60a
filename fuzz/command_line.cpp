// Fuzz target: the command-line join and the read of the run string. An input is the arguments
// separated by NUL bytes (an argument cannot hold one). The join must give 8 characters that begin
// with the first argument, and the run string must read or give the input-conversion diagnostic of
// the in-memory read; a named form that is accepted must build a run string that reads to a
// non-empty range within the list at an elasticity other than 0; the notice of any of them must
// come out without a crash; nothing may read out of bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/channels.h"
#include "run/setup.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_command_line: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  if (size > 0) {
    std::string cur;
    for (std::size_t k = 0; k < size; ++k) {
      if (data[k] == 0) {
        args.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(static_cast<char>(data[k]));
      }
    }
    args.push_back(cur);
  }
  std::string RUNSTR = "stale";
  GETCL(RUNSTR, args);
  check(RUNSTR.size() == 8, "the run string is not 8 characters");
  if (!args.empty()) {
    std::string first = args[0].substr(0, 8);
    first.erase(first.find_last_not_of(' ') + 1);
    check(RUNSTR.compare(0, first.size(), first) == 0, "the run string does not begin with the first argument");
  } else {
    check(RUNSTR == "        ", "no arguments must give 8 blanks");
  }
  double ELAST = 0;
  int IAPT1 = 0, IAPT2 = 0;
  IoStatus st = read_run_string(RUNSTR, ELAST, IAPT1, IAPT2);
  if (st.ok()) {
    run_refusal(ELAST, IAPT1, IAPT2);
    check(period_file_name(RUNSTR).size() == 10 && summary_file_name(RUNSTR).size() == 11, "file name lengths");
  } else {
    check(diagnostic(st) == "input conversion error, unit -1, file Internal Formatted Read", "wrong diagnostic");
  }
  AirportCodes codes;
  for (int k = 1; k <= NAPT; ++k)
    codes[static_cast<std::size_t>(k)] = {'Q', static_cast<char>('A' + k / 26), static_cast<char>('A' + k % 26)};
  std::string built, why;
  if (is_named_form(args) && command_run_string(args, codes, &built, &why)) {
    check(
        read_run_string(built, ELAST, IAPT1, IAPT2).ok() && IAPT1 >= 1 && IAPT1 <= IAPT2 && IAPT2 <= NAPT && ELAST < 0,
        "an accepted named form must read to a range within the list and an elasticity below 0");
    check(run_string_notice(args, built, true, ELAST, IAPT1, IAPT2, codes).empty(), "the named form has a notice");
  } else {
    run_string_notice(args, RUNSTR, st.ok(), ELAST, IAPT1, IAPT2, codes);
  }
  return 0;
}
