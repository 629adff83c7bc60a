#include "run/driver.h"

#include <cstdio>
#include <memory>

#include "input/capacity.h"
#include "input/reference.h"
#include "model/airport.h"
#include "records/channels.h"
#include "run/setup.h"

namespace {

void or_stop(const IoStatus& st) {
  if (!st.ok()) stop_run(st);
}

}  // namespace

IoStatus run_airport(const RunTables& T, int IAPT, const ModelCalls& model) {
  static const Layout kProcessing = make_layout("(\"processing airport \",A3)");
  const std::string& code = T.ref.APTCODE[IAPT];
  IoStatus st = write_record(CONSOLE, kProcessing, {code});
  if (st.ok()) st = open_traffic(code);
  if (!st.ok()) return st;
  model.airport_start(IAPT);
  PeriodRecord P;
  for (int left = NPERIOD; left > 0; --left) {
    st = read_period(P);
    if (!st.ok()) return st;
    double CAPAC = static_cast<double>(capacity_of(T.cap, code));
    double TRAFSUM = 0;
    for (double n : P.TRAF) TRAFSUM += n;
    if (TRAFSUM == 0) continue;  // no model step, no accumulator, no line
    st = model.period(IAPT, P, CAPAC, TRAFSUM);
    if (!st.ok()) return st;
  }
  return model.airport_end(IAPT);
}

int run_rwytoll(std::span<const std::string> args) {
  auto T = std::make_unique<RunTables>();
  or_stop(load_capacity(T->cap));
  or_stop(load_reference(T->ref));
  // The built-in coefficient tables are constants (input/builtin.h).

  GETCL(T->RUNSTR, args);
  or_stop(read_run_string(T->RUNSTR, T->ELAST, T->IAPT1, T->IAPT2));
  std::string refusal = run_refusal(T->ELAST, T->IAPT1, T->IAPT2);
  if (!refusal.empty()) {
    std::fputs(refusal.c_str(), stderr);
    return 2;
  }
  or_stop(open_output_channels(T->RUNSTR));

  auto state = std::make_unique<AirportState>();
  const RunTables& run = *T;
  ModelCalls model{
      [&](int IAPT) { airport_start(run, IAPT, *state); },
      [&](int, const PeriodRecord& P, double CAPAC, double TRAFSUM) {
        return period_with_traffic(run, P, CAPAC, TRAFSUM, *state);
      },
      [&](int) { return airport_end(*state); },
  };
  const int airports = T->IAPT2 - T->IAPT1 + 1;
  for (int n = 0; n < airports; ++n) or_stop(run_airport(run, T->IAPT1 + n, model));

  for (int unit : {1, 2, 3}) or_stop(close_channel(unit));
  // Unit 7 and the console are written out and closed at the end of the process.
  or_stop(close_all_channels());
  return 0;
}
