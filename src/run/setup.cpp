#include "run/setup.h"

#include "input/sizes.h"
#include "records/channels.h"

void GETCL(std::string& S, std::span<const std::string> args) {
  S.assign(8, ' ');
  for (std::size_t k = 0; k < args.size(); ++k) {
    std::string slot = args[k].substr(0, 8);
    slot.resize(8, ' ');
    if (k == 0) {
      S = slot;
      continue;
    }
    std::size_t L = S.find_last_not_of(' ');
    L = L == std::string::npos ? 0 : L + 1;
    S = (S.substr(0, L) + ' ' + slot).substr(0, 8);
  }
}

IoStatus read_run_string(const std::string& RUNSTR, double& ELAST, int& IAPT1, int& IAPT2,
                         Columns* bad) {
  static const Layout kRunString = make_layout("(F2.1,2I3)");
  if (!read_fields(RUNSTR, kRunString, {ELAST, IAPT1, IAPT2}, bad))
    return IoStatus::failure(IoCode::conversion_error, INTERNAL_UNIT, INTERNAL_FILE);
  ELAST = -ELAST;
  return {};
}

bool range_refused(int IAPT1, int IAPT2) { return IAPT1 <= IAPT2 && (IAPT1 < 1 || IAPT2 > NAPT); }

bool elasticity_refused(double ELAST) { return ELAST == 0; }

std::string run_refusal(double ELAST, int IAPT1, int IAPT2) {
  const std::string usage =
      "usage: rwytoll EE FFF LLL  (EE: price elasticity in tenths, 15 for -1.5; FFF and LLL: first "
      "and last airport position in the list, 1 to " + std::to_string(NAPT) + ")\n";
  if (range_refused(IAPT1, IAPT2))
    return "airport range " + std::to_string(IAPT1) + " to " + std::to_string(IAPT2) +
           " lies outside the airport list, whose positions run from 1 to " + std::to_string(NAPT) + "\n" +
           usage;
  if (elasticity_refused(ELAST)) return "the price elasticity must not be 0\n";
  return {};
}

std::string period_file_name(const std::string& RUNSTR) { return "opt" + RUNSTR.substr(0, 2) + "c.tmp"; }

std::string summary_file_name(const std::string& RUNSTR) { return period_file_name(RUNSTR) + "p"; }

IoStatus open_output_channels(const std::string& RUNSTR) {
  const FileStatus status = FileStatus::unknown;
  IoStatus st = open_channel(PERIOD_UNIT, period_file_name(RUNSTR), status, Access::append);
  if (st.ok()) st = open_channel(SUMMARY_UNIT, summary_file_name(RUNSTR), status, Access::append);
  if (st.ok()) st = open_channel(TRACE_UNIT, TRACE_FILE, status, Access::append);
  return st;
}
