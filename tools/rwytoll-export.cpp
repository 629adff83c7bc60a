// rwytoll-export: writes rwytoll's period results and airport summary files as CSV.
//
//   rwytoll-export [--period|--summary] [-o FILE | --out-dir DIR] INPUT...
//   rwytoll-export --run EE [--dir DIR] [--period|--summary] [-o FILE | --out-dir DIR]
//   rwytoll-export --names EE
//
// Each input line becomes one CSV row (RFC 4180: a header row, comma separators, CR LF line ends)
// with one cell per fixed-column field, in field order (src/export/convert.h has the rules).
// CSV files are written under a temporary name and renamed only when every input converted, so no
// partial file is left under a target name; an existing file is never replaced. --names prints the run's output file
// names, for scripts that need them.
#include <cstdio>
#include <string>
#include <vector>

#include "export/options.h"
#include "output/run_files.h"
#include "records/streams.h"
#include "run/habits.h"

int main(int argc, char** argv) {
  open_standard_streams("rwytoll-export");
  if (int st = answer_habits(argc, argv, "rwytoll-export", EXPORT_USAGE); st >= 0) return st;
  ExportOptions o;
  std::string why;
  if (!parse_export_options(argc, argv, &o, &why)) return usage_error("rwytoll-export", why, EXPORT_USAGE);
  if (o.help) {
    std::fputs(EXPORT_USAGE, stdout);
    return 0;
  }
  if (o.has_names) {
    const RunFiles f = run_files(o.names);
    std::printf("%s\n%s\n%s\n", f.period.c_str(), f.summary.c_str(), f.trace.c_str());
    if (const std::string lost = finish_standard_output(); !lost.empty()) {
      std::fprintf(stderr, "rwytoll-export: the names did not reach standard output: %s\n", lost.c_str());
      return 1;
    }
    return 0;
  }

  ExportPlan plan;
  switch (plan_export(o, &plan, &why)) {
    case PlanStatus::planned: break;
    case PlanStatus::failed: std::fprintf(stderr, "rwytoll-export: %s\n", why.c_str()); return 1;
    case PlanStatus::refused: std::fprintf(stderr, "rwytoll-export: %s\n", why.c_str()); return 2;
    case PlanStatus::usage: return usage_error("rwytoll-export", why, EXPORT_USAGE);
  }

  std::vector<std::string> warnings;
  std::string error;
  bool refused = false;
  const bool ok = plan.to_stdout ? write_csv_to_stdout(plan.jobs[0].input, *plan.jobs[0].table, &warnings, &error)
                                 : write_csv_files(plan.jobs, &warnings, &error, &refused);
  for (const std::string& w : warnings) std::fprintf(stderr, "rwytoll-export: warning: %s\n", w.c_str());
  if (!ok) std::fprintf(stderr, "rwytoll-export: %s\n", error.c_str());
  return ok ? 0 : refused ? 2 : 1;
}
