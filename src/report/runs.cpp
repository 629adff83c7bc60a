/*
 * Finds the runs of a folder by their summary files and loads one run for the report. Loading
 * rides on the CSV export: read_run gives write_csv_files a job per input file, and the job's
 * visitor gathers the converted lines into the RunData. A visitor gets its target through an
 * untyped pointer, so the state put into a job must have the type its visitor casts to.
 */
#include "report/runs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "export/csv_files.h"
#include "records/fields.h"

namespace fs = std::filesystem;

bool find_runs(const std::string& dir, std::vector<std::string>* runs, std::string* error) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string ee;
    if (run_of_summary_file(e.path().filename().string(), &ee)) runs->push_back(ee);
  }
  // A folder that cannot be opened yields an end iterator, so the loop runs zero times and the
  // error shows only here.
  if (ec) {
    *error = "cannot read folder " + dir + ": " + ec.message();
    return false;
  }
  std::sort(runs->begin(), runs->end(), [](const std::string& a, const std::string& b) {
    const double ea = run_elasticity(a), eb = run_elasticity(b);
    // NaN compares false with everything, which would break the strict ordering std::sort
    // requires, so it is settled before the numeric comparison.
    if (std::isnan(ea) || std::isnan(eb)) return std::isnan(ea) == std::isnan(eb) ? a < b : std::isnan(eb);
    // Equal elasticities fall back to the characters, since directory order is unspecified.
    return ea != eb ? ea > eb : a < b;  // -0.5 before -1.5
  });
  return true;
}

double run_elasticity(const std::string& EE) {
  double v = 0;
  if (!read_real_field(EE, 1, &v)) return NAN;
  return -v;
}

std::string elasticity_label(const std::string& EE) {
  const double e = run_elasticity(EE);
  if (std::isnan(e)) return "'" + EE + "'";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", e);
  return buf;
}

std::string run_folder_name(const std::string& EE) {
  std::string out = "run-";
  // Unsigned, because a negative char would be widened and print more than two hex digits.
  for (unsigned char c : EE) {
    // The underscore is not kept but becomes _5F, so different run characters cannot give the same
    // name.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "_%02X", c);
      out += buf;
    }
  }
  return out;
}

namespace {

// Only finite values raise the count, so sum / n is the mean of the usable ones. One line can add
// up to three to unusable.
void add(double v, double* sum, long* n, long* unusable) {
  if (std::isfinite(v)) {
    *sum += v;
    ++*n;
  } else {
    ++*unusable;
  }
}

// The columns of the period line the hour means use, found once.
struct HourColumns {
  int hour, toll, traffic, opt1;
};
const HourColumns& hour_columns() {
  static const HourColumns c{
      column_index(period_line_table(), "stamp3"), column_index(period_line_table(), "toll_uniform"),
      column_index(period_line_table(), "traffic"), column_index(period_line_table(), "traffic_opt1")};
  return c;
}

// Visitor state of the period file: the airports so far and where each code's entry is.
struct HourState {
  std::vector<AirportHours>* out;
  // Holds indices, not pointers, because push_back may move the entries of *out.
  std::map<std::string, std::size_t> at;
};

void visit_period(void* state, const LineValues& line) {
  HourState& s = *static_cast<HourState*>(state);
  const HourColumns& c = hour_columns();
  // The current size is the index a new entry will get: the third new code maps to 2. The push
  // must therefore follow at once.
  auto [it, fresh] = s.at.try_emplace(std::string(line.code), s.out->size());
  if (fresh) s.out->push_back({std::string(line.code), {}, 0, 0, 0});
  AirportHours& a = (*s.out)[it->second];
  // Counted before the hour is tested, so periods includes the skipped lines.
  ++a.periods;
  const double h = line.values[c.hour];
  if (!std::isfinite(h)) {
    ++a.skipped;
    return;
  }
  HourSums& sums = a.hours[static_cast<int>(h)];
  ++sums.periods;
  add(line.values[c.toll], &sums.toll, &sums.n_toll, &a.unusable);
  add(line.values[c.traffic], &sums.traffic, &sums.n_traffic, &a.unusable);
  add(line.values[c.opt1], &sums.opt1, &sums.n_opt1, &a.unusable);
}

void visit_summary(void* state, const LineValues& line) {
  auto& rows = *static_cast<std::vector<SummaryRow>*>(state);
  rows.push_back({std::string(line.code), std::vector<double>(line.values.begin(), line.values.end()),
                  std::vector<unsigned char>(line.starred.begin(), line.starred.end())});
}

}  // namespace

bool read_run(const std::string& dir, const std::string& EE, const std::string& csv_dir, RunData* run,
              std::vector<std::string>* warnings, std::string* error) {
  run->ee = EE;
  run->files = run_files(EE);
  const fs::path summary = fs::path(dir) / run->files.summary, period = fs::path(dir) / run->files.period;
  if (!fs::exists(summary)) {
    *error = "no airport summary file " + run->files.summary + " in " + dir;
    return false;
  }
  // A missing period file is no failure; the run then has summary rows only.
  run->have_periods = fs::exists(period);
  if (!read_run_log(dir, EE, &run->log, error, &run->log_skipped)) return false;
  // The job keeps the address of this local, so it must live until write_csv_files returns.
  HourState hours{&run->hours, {}};
  std::vector<CsvJob> jobs;
  if (run->have_periods)
    jobs.push_back({period.string(),
                    &period_line_table(),
                    (fs::path(csv_dir) / (run->files.stem + "-period.csv")).string(),
                    {visit_period, &hours}});
  jobs.push_back({summary.string(),
                  &summary_line_table(),
                  (fs::path(csv_dir) / (run->files.stem + "-summary.csv")).string(),
                  {visit_summary, &run->airports}});
  if (writes_onto_an_input(jobs, false, error)) return false;
  return write_csv_files(jobs, warnings, error);
}
