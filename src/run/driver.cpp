#include "run/driver.h"

#include <cstdio>

#include "records/channels.h"
#include "run/setup.h"

int run_rwytoll(std::span<const std::string> args) {
  std::string RUNSTR;
  double ELAST = 0;
  int IAPT1 = 0, IAPT2 = 0;
  GETCL(RUNSTR, args);
  IoStatus st = read_run_string(RUNSTR, ELAST, IAPT1, IAPT2);
  if (!st.ok()) stop_run(st);
  std::string refusal = run_refusal(ELAST, IAPT1, IAPT2);
  if (!refusal.empty()) {
    std::fputs(refusal.c_str(), stderr);
    return 2;
  }
  st = open_output_channels(RUNSTR);
  if (!st.ok()) stop_run(st);
  st = close_all_channels();
  if (!st.ok()) stop_run(st);
  return 0;
}
