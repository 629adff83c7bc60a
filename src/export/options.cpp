/*
 * Turns the command line into conversion jobs in two steps: parsing fills the options and rejects
 * bad combinations, then planning picks inputs, kinds and targets. Planning relies on the parser's
 * checks, for instance that there is a run or at least one input. A kind is identified by the
 * address of its line table, so period_line_table() and summary_line_table() must return the same
 * object at every call. No CSV is written here, but planning may create the output folder.
 */
#include "export/options.h"

#include <cstring>
#include <filesystem>

#include "output/run_files.h"

namespace fs = std::filesystem;

// The first empty line ends the part shown after a usage error, so new usage forms belong above
// it.
const char EXPORT_USAGE[] =
    "usage: rwytoll-export [--period|--summary] [-o FILE | --out-dir DIR] INPUT...\n"
    "       rwytoll-export --run EE [--dir DIR] [--period|--summary] [-o FILE | --out-dir DIR]\n"
    "       rwytoll-export --names EE\n"
    "\n"
    "Writes rwytoll's period results files (optEEc.tmp) and airport summary files (optEEc.tmpp) as\n"
    "CSV (RFC 4180: a header row, commas, CR LF), one row per line and one column per field, in\n"
    "field order: to standard output, to FILE (-o, one input only), or into DIR as NAME-period.csv\n"
    "and NAME-summary.csv (NAME: the input's name without .tmp or .tmpp). A field of asterisks (a\n"
    "value too wide for its column) becomes an empty cell, counted in a warning. CSV files are\n"
    "written under a temporary name and renamed when every input converted. It never replaces a\n"
    "file: a target that exists is refused (status 2, nothing written) unless it holds exactly the\n"
    "bytes it would write; remove it first. An output that is one of the inputs is refused too.\n"
    "\n"
    "Arguments:\n"
    "  INPUT               a period results or airport summary file of rwytoll\n"
    "\n"
    "Options:\n"
    "  --period, --summary  the kind of every INPUT (default: told by the name, .tmp or .tmpp);\n"
    "                      with --run, the one file of the run to take\n"
    "  -o FILE             write the CSV of the one input to FILE\n"
    "  --out-dir DIR       write the CSV files into DIR (made when missing)\n"
    "  --run EE            the files of the run whose run string starts with the two characters\n"
    "                      EE, blanks included; without --period or --summary both files (those\n"
    "                      that exist), which needs --out-dir\n"
    "  --dir DIR           the folder of the run's files for --run (default: the current folder)\n"
    "  --names EE          print the names of the three output files of run EE, one a line:\n"
    "                      period results, airport summary, solver trace\n"
    "  -h, --help          show this text\n"
    "  --version           show the version and the licence\n"
    "\n"
    "Exit status: 0 every CSV written, 1 an input that cannot be read or converted (the file, line\n"
    "and columns are named), 2 a wrong command line or a target refused.\n"
    "\n"
    "Example:\n"
    "  rwytoll-export --run 15 --out-dir csv\n"
    "                      write csv/opt15c-period.csv and csv/opt15c-summary.csv from the files\n"
    "                      of run 15 in the current folder\n";

// Reads left to right into *o, which should start with its defaults, since nothing is reset.
// Checks on combinations wait until the loop ends, so the order of the options does not matter to
// them.
bool parse_export_options(int argc, char** argv, ExportOptions* o, std::string* why) {
  why->clear();
  auto refuse = [&](std::string message) {
    *why = std::move(message);
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument whatever it looks like and moves `i` past it, so in "-o -x" the file
    // name is "-x". False when no argument follows.
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      // Returns before the combination checks, so help needs no input; an error in an earlier
      // argument is still reported first.
      o->help = true;
      return true;
    } else if (a == "--period" || a == "--summary") {
      const LineTable* k = a == "--period" ? &period_line_table() : &summary_line_table();
      // Repeating the same option is accepted, because only a different table conflicts.
      if (o->kind != nullptr && o->kind != k) return refuse("--period and --summary exclude each other");
      o->kind = k;
    } else if (a == "--run" || a == "--names") {
      std::string* ee = a == "--run" ? &o->run : &o->names;
      if (!value(ee)) return refuse(a + " needs the two characters EE of the run string (e.g. 15)");
      // Blanks count: "5 " passes when quoted, while a bare 5 is one character and is refused.
      if (ee->size() != 2)
        return refuse(a + " wants the two characters EE of the run string (e.g. 15 or \"5 \"), not '" + *ee + "'");
      (a == "--run" ? o->has_run : o->has_names) = true;
    } else if (a == "--dir" || a == "-o" || a == "--out-dir") {
      // A repeated option overwrites the earlier value; an empty value is refused just as a
      // missing one is.
      std::string* v = a == "--dir" ? &o->dir : a == "-o" ? &o->out_file : &o->out_dir;
      if (!value(v) || v->empty()) return refuse(a + " needs a " + (a == "-o" ? "file" : "folder") + " name");
      if (a == "-o") o->has_out_file = true;
      if (a == "--out-dir") o->has_out_dir = true;
    } else if (a.starts_with("-") && a != "-") {
      // Options are compared whole, so "--out-dir=csv" ends up here. A lone "-" does not, and is
      // kept as an input name.
      return refuse("unknown option " + a);
    } else {
      o->inputs.push_back(a);
    }
  }
  // Three arguments are the program name, --names and EE. Success returns here because this form
  // has no inputs for the checks below.
  if (o->has_names) return argc == 3 || refuse("--names EE stands alone");
  if (o->has_run && !o->inputs.empty()) return refuse("give the input files or --run EE, not both");
  if (!o->has_run && o->inputs.empty()) return refuse("no input: give the files to convert or --run EE");
  if (o->has_out_file && o->has_out_dir) return refuse("-o and --out-dir exclude each other");
  return true;
}

namespace {

// Removes at most one suffix: "opt15c.tmpp" gives "opt15c". A name that is nothing but the suffix
// is kept, so the result is empty only for an empty name.
std::string without_suffix(std::string name) {
  for (const char* s : {".tmpp", ".tmp"}) {
    if (name.size() > std::strlen(s) && name.ends_with(s)) return name.substr(0, name.size() - std::strlen(s));
  }
  return name;
}

// The kind is part of the name, which keeps the two files of one run apart in the same folder.
const char* csv_suffix(const LineTable* kind) { return kind == &period_line_table() ? "-period.csv" : "-summary.csv"; }

}  // namespace

// Appends to plan->jobs, so *plan should start empty. Jobs are first listed without targets, which
// are filled in once their number is known to suit the output form.
PlanStatus plan_export(const ExportOptions& o, ExportPlan* plan, std::string* why) {
  std::vector<CsvJob>& jobs = plan->jobs;
  if (o.has_run) {
    const RunFiles files = run_files(o.run);
    for (const LineTable* k : {&period_line_table(), &summary_line_table()}) {
      if (o.kind != nullptr && o.kind != k) continue;
      std::string path = (fs::path(o.dir) / (k == &period_line_table() ? files.period : files.summary)).string();
      // A kind asked for by option is listed even when its file is missing, leaving the conversion
      // to report it; without one, a missing file is left out.
      if (o.kind != nullptr || fs::exists(path)) jobs.push_back({path, k, {}, {}});
    }
    // Reached only without a kind option, as otherwise one job was added.
    if (jobs.empty()) {
      *why = "no file " + files.period + " or " + files.summary + " in " + o.dir;
      return PlanStatus::failed;
    }
    // Asked for even when just one of the two files exists, so the command does not depend on what
    // the folder holds.
    if (o.kind == nullptr && !o.has_out_dir) {
      *why = "--run without --period or --summary writes both files: give --out-dir";
      return PlanStatus::usage;
    }
  } else {
    for (const std::string& path : o.inputs) {
      // The option wins over the name; the suffixes are tried only when it is absent. A ".tmpp"
      // name does not end in ".tmp", so the two tests cannot both match.
      const LineTable* k = o.kind;
      if (k == nullptr && path.ends_with(".tmpp")) k = &summary_line_table();
      if (k == nullptr && path.ends_with(".tmp")) k = &period_line_table();
      if (k == nullptr) {
        *why = "cannot tell the kind of " + path + " from its name: add --period or --summary";
        return PlanStatus::usage;
      }
      jobs.push_back({path, k, {}, {}});
    }
  }
  if (jobs.size() > 1 && !o.has_out_dir) {
    *why = "several inputs need --out-dir";
    return PlanStatus::usage;
  }

  if (o.has_out_dir) {
    std::error_code ec;
    // Missing parent folders are made too, and an existing folder is no error. The folder stays
    // even if a later check stops the plan.
    fs::create_directories(o.out_dir, ec);
    if (ec) {
      *why = "cannot create folder " + o.out_dir + ": " + ec.message();
      return PlanStatus::failed;
    }
    for (CsvJob& job : jobs) {
      // The input's own folder is dropped: "a/opt15c.tmp" and "b/opt15c.tmp", both period files,
      // would become "opt15c-period.csv", which the loop below catches.
      std::string name = without_suffix(fs::path(job.input).filename().string()) + csv_suffix(job.table);
      job.target = (fs::path(o.out_dir) / name).string();
      for (const CsvJob& other : jobs) {
        // Jobs further on still have empty targets and cannot match, so each pair is settled when
        // its later job gets its name.
        if (&other != &job && other.target == job.target) {
          *why = "two inputs would both be written to " + job.target;
          return PlanStatus::failed;
        }
      }
    }
  } else if (o.has_out_file) {
    // Exactly one job exists here: more were turned away above, and none would have ended the run
    // branch or the parse.
    jobs[0].target = o.out_file;
  } else {
    plan->to_stdout = true;
  }
  // Must follow the choice of targets, since it compares those paths, or standard output, with the
  // inputs.
  if (writes_onto_an_input(jobs, plan->to_stdout, why)) return PlanStatus::refused;
  return PlanStatus::planned;
}
