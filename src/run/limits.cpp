#include "run/limits.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <span>
#include <system_error>

#include "input/capacity.h"
#include "input/reference.h"
#include "input/traffic.h"
#include "records/channels.h"
#include "records/status.h"
#include "records/stop.h"
#include "run/driver.h"

std::string run_activity(const RunRecord& rec) {
  if (rec.run_string.empty()) return "reading the input tables";
  // The airport's traffic file is the last one the read channel took in (the four tables come first).
  const std::vector<InputRead>& read = inputs_read();
  std::string file = read.size() > 4 ? read.back().file : std::string();
  if (file.size() < 8) return "opening the output files";
  return "processing airport " + escaped(file.substr(0, file.size() - 8)) + " (" + escaped(file) + ")";
}

void stop_for_limit(RunRecord& rec, const std::string& what) {
  try {
    const std::string msg = "rwytoll: " + what + " while " + run_activity(rec) + "; the run stops";
    std::fprintf(stderr, "%s\n", msg.c_str());
    rec.halt_message = msg.substr(9);
    try {
      settle_inputs(rec);
    } catch (...) {
      // no memory even for the list of inputs: the line names those settled before
    }
    log_stop(rec, IoStatus::failure(IoCode::halt, 0, {}));
  } catch (...) {
    std::fputs("rwytoll: not enough memory even to say why the run stops\n", stderr);
  }
  stop_run(IoStatus::failure(IoCode::halt, 0, {}));
}

std::vector<std::string> run_input_files(const RunTables& T) {
  std::vector<std::string> files = {CAPACITY_FILE, ALPHA_FILE, PCTBUS_FILE, ACINFO_FILE};
  for (int k = T.IAPT1; k <= T.IAPT2 && k >= 1 && k < static_cast<int>(T.ref.APTCODE.size()); ++k)
    files.push_back(traffic_file_name(T.ref.APTCODE[k]));
  return files;
}

int run_rwytoll(std::span<const std::string> args) {
  RunRecord rec;
  // A failure the run cannot recover from ends it with status 1 and a message, never an abort.
  std::set_terminate([] {
    std::string what = "no memory or no thread to be had";
    try {
      if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "rwytoll: stopped by an error that cannot be handled (%s)\n", what.c_str());
    std::_Exit(1);
  });
  try {
    return run_steps(args, rec);
  } catch (const std::bad_alloc&) {
    stop_for_limit(rec, "not enough memory");
  } catch (const std::system_error& e) {
    stop_for_limit(rec, std::string("no thread could be started (") + e.what() + ")");
  } catch (const std::exception& e) {
    stop_for_limit(rec, std::string("the machine refused the run (") + e.what() + ")");
  }
}
