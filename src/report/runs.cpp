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
  std::map<std::string, std::size_t> at;
  std::string last;  // the code of the line before
};

void visit_period(void* state, const LineValues& line) {
  HourState& s = *static_cast<HourState*>(state);
  const HourColumns& c = hour_columns();
  auto [it, fresh] = s.at.try_emplace(std::string(line.code), s.out->size());
  if (fresh) s.out->push_back({std::string(line.code), {}, 0, 0, 0, 0, false});
  AirportHours& a = (*s.out)[it->second];
  if (fresh || line.code != s.last) {
    // A new stretch of this code (an airport of a later run): its sums start again.
    a = {a.code, {}, 0, 0, 0, a.blocks + 1, false};
    s.last = line.code;
  }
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

// The airport position in columns at+1 to at+3 of a run string as the run reads it: blanks
// ignored, all blanks 0; false when they hold anything but digits and blanks.
bool position(const std::string& rs, std::size_t at, int* v) {
  std::string digits;
  for (std::size_t k = at; k < at + 3 && k < rs.size(); ++k) {
    if (rs[k] == ' ') continue;
    if (rs[k] < '0' || rs[k] > '9') return false;
    digits += rs[k];
  }
  *v = digits.empty() ? 0 : std::stoi(digits);
  return true;
}

// One row per code from the summary lines (the last line of a code counts, in the place its code
// first appears), the codes given more than once, and the hour sums of those codes kept only when
// their stretches of the period file pair up with the summary lines.
void collapse(std::vector<SummaryRow> lines, RunData* run) {
  run->summary_lines = static_cast<long>(lines.size());
  std::map<std::string, std::size_t> at;
  std::map<std::string, int> count;
  for (SummaryRow& row : lines) {
    const int n = ++count[row.code];
    if (n == 2) run->repeated.push_back({row.code, 0});
    auto [it, fresh] = at.try_emplace(row.code, run->airports.size());
    if (fresh) {
      run->airports.push_back(std::move(row));
    } else {
      run->airports[it->second] = std::move(row);
    }
  }
  for (RepeatedAirport& r : run->repeated) r.lines = count[r.code];
  for (AirportHours& a : run->hours) {
    if (count[a.code] < 2) continue;
    if (a.blocks != count[a.code]) a = {a.code, {}, 0, 0, 0, a.blocks, true};
  }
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
  run->have_periods = fs::exists(period);
  if (!read_run_log(dir, EE, &run->log, error, &run->log_skipped)) return false;
  HourState hours{&run->hours, {}, {}};
  std::vector<SummaryRow> lines;
  std::vector<CsvJob> jobs;
  if (run->have_periods)
    jobs.push_back({period.string(),
                    &period_line_table(),
                    (fs::path(csv_dir) / (run->files.stem + "-period.csv")).string(),
                    {visit_period, &hours}});
  jobs.push_back({summary.string(),
                  &summary_line_table(),
                  (fs::path(csv_dir) / (run->files.stem + "-summary.csv")).string(),
                  {visit_summary, &lines}});
  if (writes_onto_an_input(jobs, false, error)) return false;
  if (!write_csv_files(jobs, warnings, error)) return false;
  collapse(std::move(lines), run);
  return true;
}

std::vector<std::string> empty_selections(const RunData& run) {
  std::vector<std::string> out;
  for (const RunLogEntry& e : run.log) {
    if (e.program != "rwytoll") continue;
    int first = 0, last = 0;
    if (position(e.run_string, 2, &first) && position(e.run_string, 5, &last) && first > last)
      out.push_back(e.run_string);
  }
  return out;
}
