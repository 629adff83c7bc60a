/*
 * Flushes the output channels and stdout before printing the diagnostics, and stderr before
 * std::_Exit, which need not flush stdio buffers.
 */
#include "records/stop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "records/channels.h"

void stop_run(const IoStatus& st) {
  IoStatus later = flush_outputs();
  std::fflush(stdout);
  std::string msg = diagnostic(st);
  if (!msg.empty()) std::fprintf(stderr, "%s\n", msg.c_str());
  if (!later.ok()) std::fprintf(stderr, "%s\n", diagnostic(later).c_str());
  std::fflush(stderr);
  std::_Exit(1);
}
