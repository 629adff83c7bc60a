/*
 * Turns the command line into a run string of eight columns, reads its three numbers, decides
 * whether the run may start and opens its output channels. Option handling joins the arguments
 * with the same GETCL, so it judges the very columns that would be read. The first two columns
 * also name the period and summary files.
 */
#include "run/setup.h"

#include <cstdio>

#include "input/sizes.h"
#include "output/run_files.h"
#include "records/channels.h"
#include "run/habits.h"

// "15", "1", "74" grow S from "15" through "15 1" to "15 1 74", padded to 8: the columns then hold
// "15", " 1 " and "74 ".
void GETCL(std::string& S, std::span<const std::string> args) {
  S.assign(8, ' ');
  for (std::size_t k = 0; k < args.size(); ++k) {
    std::string slot = args[k].substr(0, 8);
    slot.resize(8, ' ');
    if (k == 0) {
      S = slot;
      continue;
    }
    // L is the length without trailing blanks. It is 0 for a blank S, as after an empty first
    // argument, and the next argument then starts in column 2.
    std::size_t L = S.find_last_not_of(' ');
    L = L == std::string::npos ? 0 : L + 1;
    // Once S is full, further arguments fall off: "12345678" followed by "9" stays "12345678".
    S = (S.substr(0, L) + ' ' + slot).substr(0, 8);
  }
}

IoStatus read_run_string(const std::string& RUNSTR, double& ELAST, int& IAPT1, int& IAPT2, Columns* bad) {
  // Static, so the layout is built once, at the first call.
  static const Layout kRunString = make_layout("(F2.1,2I3)");
  if (!read_fields(RUNSTR, kRunString, {ELAST, IAPT1, IAPT2}, bad))
    return IoStatus::failure(IoCode::conversion_error, INTERNAL_UNIT, INTERNAL_FILE);
  // The columns hold the size without a sign: "15" reads as 1.5 under F2.1 and becomes -1.5. After
  // a failed read the sign is not turned, so the values must not be used.
  ELAST = -ELAST;
  return {};
}

// The order of the ends is tested first: 80 to 2 is an empty range and passes although 80 is off
// the list, while 0 to 5 is refused.
bool range_refused(int IAPT1, int IAPT2) { return IAPT1 <= IAPT2 && (IAPT1 < 1 || IAPT2 > NAPT); }

// A size of 0 arrives here negated, as -0.0, which still compares equal to 0.
bool elasticity_refused(double ELAST) { return ELAST == 0; }

std::string usage_line() {
  const std::string n = std::to_string(NAPT);
  return "usage: rwytoll --elasticity E --airports FIRST[-LAST]  (E: 0.1 to 9.9, 1.5 for -1.5; FIRST, LAST: 1 to " + n +
         " or codes)\n"
         "       rwytoll EE FFF LLL  (EE: elasticity in tenths, 15 for -1.5; FFF, LLL: first and last airport, 1 to " +
         n + ")\n";
}

std::string usage_text() {
  return usage_line() +
         "       rwytoll --help | -h | --version\n"
         "Values congestion pricing of runway use for the airports FIRST to LAST, reading the input files\n"
         "of the current folder (runways.sum, alphabyapt.dat, odpctbus.dat, acinfobyaptp05.dat and\n"
         "CODE2005.dat per airport) and appending to optEEc.tmp (a line per period with traffic),\n"
         "optEEc.tmpp (a line per airport) and fcvc.tmp (the solver trace). Each run appends one line\n"
         "to rwytoll-runs.log: what ran, when, with which status, and the size and SHA-256 of every\n"
         "input file it read.\n"
         "arguments:\n"
         "  EE FFF LLL        joined by blanks into 8 columns: EE in 1-2 (tenths, no point), FFF in 3-5\n"
         "                    and LLL in 6-8, so '15 1 74' and '15  1 74' are the same run; standard error\n"
         "                    says so when the columns read otherwise than the arguments look ('5 1 74'\n"
         "                    reads airports 17 to 4, which is none)\n"
         "options:\n"
         "  --elasticity E    the elasticity's size, 0.1 to 9.9 in tenths (0.5, 1.5, 2); the files are\n"
         "                    named by its two digits: 0.5 writes opt05c.tmp and opt05c.tmpp\n"
         "  --airports A-B    the airports A to B, positions 1 to " +
         std::to_string(NAPT) +
         " or codes of alphabyapt.dat (1-74,\n"
         "                    HQC-MIH); --airports A alone runs one airport\n"
         "  --help, -h        this text; --version: the version line\n"
         "The named form builds the run string of the positional one and makes the same run. Before it\n"
         "computes, the run says on standard error when optEEc.tmpp already holds lines of its airports\n"
         "(the files will then hold several runs: one folder per study keeps them apart).\n"
         "environment:\n"
         "  RWYTOLL_THREADS   threads that compute periods, 1 to 1024 (default: all cores)\n"
         "  RWYTOLL_REUSE     1 (default): a period whose traffic repeats an earlier one of its airport\n"
         "                    takes that period's results; 0 computes every period (same bytes)\n"
         "example:\n"
         "  rwytoll --elasticity 1.5 --airports 1-74     (the same run as: rwytoll 15 1 74)\n";
}

// S is padded to 8 columns, so S[1] exists even without arguments. A '-' in S[0] can only come
// from the first argument, which makes reading args[0] valid after the first test. "-5" has a
// digit in column 2 and so goes on as a run string.
int answer_options(std::span<const std::string> args) {
  std::string S;
  GETCL(S, args);
  const char c = S[1];
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (S[0] != '-' || !(letter || c == '-')) return -1;
  if (args[0] == "--help" || args[0] == "-h") return answer_habit(Habit::help, "rwytoll", usage_text());
  if (args[0] == "--version") return answer_habit(Habit::version, "rwytoll", "");
  if (is_named_form(args)) {
    // Parsed here only to catch usage errors; n is dropped, since turning airport codes into
    // positions takes the airport list, which this function does not have.
    NamedRun n;
    std::string why;
    if (parse_named_form(args, &n, &why)) return -1;
    std::fprintf(stderr, "rwytoll: %s\n%s", why.c_str(), usage_line().c_str());
    return 2;
  }
  std::fprintf(stderr, "rwytoll: unknown option %s (see rwytoll --help)\n%s", escaped(args[0]).c_str(),
               usage_line().c_str());
  return 2;
}

// The range comes first, so a run with both faults is told only of its range.
std::string run_refusal(double ELAST, int IAPT1, int IAPT2) {
  const std::string usage = usage_line();
  if (range_refused(IAPT1, IAPT2))
    return "airport range " + std::to_string(IAPT1) + " to " + std::to_string(IAPT2) +
           " lies outside the airport list, whose positions run from 1 to " + std::to_string(NAPT) + "\n" + usage;
  if (elasticity_refused(ELAST)) return "the price elasticity must not be 0\n";
  return {};
}

std::string period_file_name(const std::string& RUNSTR) { return run_files(RUNSTR.substr(0, 2)).period; }

std::string summary_file_name(const std::string& RUNSTR) { return run_files(RUNSTR.substr(0, 2)).summary; }

// Append access keeps the lines of earlier runs. The first two names change with the elasticity,
// but the trace name is fixed, so runs of different elasticities in one folder share the trace
// file.
IoStatus open_output_channels(const std::string& RUNSTR) {
  const FileStatus status = FileStatus::unknown;
  IoStatus st = open_channel(PERIOD_UNIT, period_file_name(RUNSTR), status, Access::append);
  if (st.ok()) st = open_channel(SUMMARY_UNIT, summary_file_name(RUNSTR), status, Access::append);
  if (st.ok()) st = open_channel(TRACE_UNIT, TRACE_FILE, status, Access::append);
  return st;
}
