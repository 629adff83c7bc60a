/*
 * Turns the arguments into conversion jobs in two steps. parse_export_options checks only the
 * syntax and which options may stand together, without touching the disk; plan_export then settles
 * each input's kind, creates the output folder and gives each job its target. Kinds are compared
 * by address, so a kind pointer must come from period_line_table or summary_line_table. The check
 * against writing onto an input comes last because it needs the finished targets.
 */
#include "export/options.h"

#include <cstring>
#include <filesystem>

#include "output/run_files.h"

namespace fs = std::filesystem;

const char EXPORT_USAGE[] =
    "usage: rwytoll-export [--period|--summary] [-o FILE | --out-dir DIR] INPUT...\n"
    "       rwytoll-export --run EE [--dir DIR] [--period|--summary] [-o FILE | --out-dir DIR]\n"
    "       rwytoll-export --names EE\n"
    "Writes rwytoll's period results files (optEEc.tmp) and airport summary files (optEEc.tmpp)\n"
    "as CSV: to standard output, to FILE (-o, one input only), or into DIR as NAME-period.csv and\n"
    "NAME-summary.csv (NAME: the input's name without .tmp or .tmpp). It never replaces a file:\n"
    "a target that exists is refused (status 2, nothing written) unless it holds exactly the\n"
    "bytes it would write; remove it first.\n"
    "  --period, --summary  the kind of every INPUT (default: told by the name, .tmp or .tmpp);\n"
    "                       with --run, the one file of the run to take\n"
    "  --run EE             the files of the run whose run string starts with the two characters\n"
    "                       EE, in DIR (--dir, default .); without --period or --summary both\n"
    "                       files, those that exist, which needs --out-dir\n"
    "  --names EE           print the names of the three output files of run EE, one a line:\n"
    "                       period results, airport summary, solver trace\n";

bool parse_export_options(int argc, char** argv, ExportOptions* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument whatever it looks like, even one starting with a dash, and moves i
    // past it. False when none is left.
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    // Returns before the closing checks, so help works without any input, but a bad argument ahead
    // of it still fails.
    if (a == "--help" || a == "-h") {
      o->help = true;
      return true;
    } else if (a == "--period" || a == "--summary") {
      const LineTable* k = a == "--period" ? &period_line_table() : &summary_line_table();
      // Repeating the same kind is harmless; asking for both is a usage error.
      if (o->kind != nullptr && o->kind != k) return false;
      o->kind = k;
    } else if (a == "--run") {
      if (!value(&o->run) || o->run.size() != 2) return false;
      o->has_run = true;
    } else if (a == "--names") {
      if (!value(&o->names) || o->names.size() != 2) return false;
      o->has_names = true;
    } else if (a == "--dir") {
      if (!value(&o->dir) || o->dir.empty()) return false;
    } else if (a == "-o") {
      if (!value(&o->out_file) || o->out_file.empty()) return false;
      o->has_out_file = true;
    } else if (a == "--out-dir") {
      if (!value(&o->out_dir) || o->out_dir.empty()) return false;
      o->has_out_dir = true;
    } else if (a.starts_with("-") && a != "-") {
      return false;
    } else {
      // A lone dash also lands here and is taken as an input name.
      o->inputs.push_back(a);
    }
  }
  // The three are the program name, the option and its value.
  if (o->has_names) return argc == 3;                  // --names EE stands alone
  // The two sides are equal when both ways are used (true, true) or neither is (false, false).
  if (o->has_run == !o->inputs.empty()) return false;  // exactly one way of naming the inputs
  if (o->has_out_file && o->has_out_dir) return false;
  return true;
}

namespace {

std::string without_suffix(std::string name) {
  for (const char* s : {".tmpp", ".tmp"}) {
    // The name must be longer than the suffix, so a file called just .tmp keeps its name instead
    // of becoming empty.
    if (name.size() > std::strlen(s) && name.ends_with(s)) return name.substr(0, name.size() - std::strlen(s));
  }
  return name;
}

const char* csv_suffix(const LineTable* kind) { return kind == &period_line_table() ? "-period.csv" : "-summary.csv"; }

}  // namespace

PlanStatus plan_export(const ExportOptions& o, ExportPlan* plan, std::string* why) {
  // Jobs go straight into the caller's plan, so after any result but planned it may be half filled
  // and should not be used.
  std::vector<CsvJob>& jobs = plan->jobs;
  if (o.has_run) {
    const RunFiles files = run_files(o.run);
    for (const LineTable* k : {&period_line_table(), &summary_line_table()}) {
      if (o.kind != nullptr && o.kind != k) continue;
      std::string path = (fs::path(o.dir) / (k == &period_line_table() ? files.period : files.summary)).string();
      // A kind asked for outright is added even if its file is missing, so that opening it reports
      // the error; otherwise a missing file is simply left out.
      if (o.kind != nullptr || fs::exists(path)) jobs.push_back({path, k, {}, {}});
    }
    if (jobs.empty()) {
      *why = "no file " + files.period + " or " + files.summary + " in " + o.dir;
      return PlanStatus::failed;
    }
    // This holds even when only one of the two files exists, so whether --out-dir is needed does
    // not depend on which files are there.
    if (o.kind == nullptr && !o.has_out_dir) {
      *why = "--run without --period or --summary writes both files: give --out-dir";
      return PlanStatus::usage;
    }
  } else {
    for (const std::string& path : o.inputs) {
      const LineTable* k = o.kind;
      // An explicit kind wins over the name; the suffix is consulted only without one.
      if (k == nullptr && path.ends_with(".tmpp")) k = &summary_line_table();
      if (k == nullptr && path.ends_with(".tmp")) k = &period_line_table();
      if (k == nullptr) {
        *why = "cannot tell the kind of " + path + " from its name: add --period or --summary";
        return PlanStatus::usage;
      }
      // The target stays empty until it is set below, and remains so for standard output.
      jobs.push_back({path, k, {}, {}});
    }
  }
  if (jobs.size() > 1 && !o.has_out_dir) {
    *why = "several inputs need --out-dir";
    return PlanStatus::usage;
  }

  if (o.has_out_dir) {
    std::error_code ec;
    // A folder that already exists is not an error here.
    fs::create_directories(o.out_dir, ec);
    if (ec) {
      *why = "cannot create folder " + o.out_dir + ": " + ec.message();
      return PlanStatus::failed;
    }
    for (CsvJob& job : jobs) {
      // The input's own folder is dropped: a/optEEc.tmp taken as period results becomes
      // optEEc-period.csv in the output folder.
      std::string name = without_suffix(fs::path(job.input).filename().string()) + csv_suffix(job.table);
      job.target = (fs::path(o.out_dir) / name).string();
      // Inputs of the same name from different folders, or one input given twice, collide here.
      // Jobs not yet reached have empty targets and cannot match, so each pair is compared when
      // its later member is named.
      for (const CsvJob& other : jobs) {
        if (&other != &job && other.target == job.target) {
          *why = "two inputs would both be written to " + job.target;
          return PlanStatus::failed;
        }
      }
    }
  } else if (o.has_out_file) {
    // There is exactly one job here: an empty list and a longer one have both been ruled out, the
    // former partly by the parser.
    jobs[0].target = o.out_file;
  } else {
    plan->to_stdout = true;
  }
  if (writes_onto_an_input(jobs, plan->to_stdout, why)) return PlanStatus::refused;
  return PlanStatus::planned;
}
