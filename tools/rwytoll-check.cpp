// rwytoll-check: reads every input a run of rwytoll would read and reports every problem at once.
//
//   rwytoll-check [--rate N] [--all] EE FFF LLL
//
// Run it with the arguments of the run, in the run's folder. It reads "runways.sum", the three
// reference files, the run string and the traffic file of every airport of the range, in the
// program's order and with the program's own readers, and writes one line per problem on standard
// output as `file:record: error: message` or `file:record: warning: message`. The record is
// counted from 1; 0 stands for the file as a whole; the run string is the one record of
// "run string". An error is a problem that stops the run; a warning one that the run goes through
// with figures that will surprise. A last line sums up: errors, warnings, airports checked,
// periods with traffic and an estimate of the run time. Exit status: 1 when there is an error,
// 0 otherwise, 2 for a wrong command line.
//
// Errors: a missing file, a short reference or traffic file, a field that is not a number, an
// airport range outside 1..74, an elasticity of 0, an airport whose code repeats the one just
// before it and whose reads then run past the end of the shared file, and a period whose counts
// are negative with none positive (the solver gets no equation and stops the run). Warnings: an
// empty airport range, codes outside '0'..'Z', an airport without capacity, negative counts, and
// per airport the categories with traffic that fall back on group 19, the sizes of categories with
// traffic outside the size classes, and the periods whose total is above 5 times the capacity.
//
// A kind of problem that repeats within one file (fields that are not numbers, records with
// negative counts, ...) is shown for its first 10 lines; one more line counts the rest, which
// --all shows too. --rate N sets the rate of the estimate in periods with traffic per second.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input/builtin.h"
#include "input/capacity.h"
#include "input/reference.h"
#include "input/sizes.h"
#include "input/traffic.h"
#include "records/channels.h"
#include "records/fields.h"
#include "records/status.h"
#include "run/setup.h"
#include "run/threads.h"
#include "records/streams.h"
#include "run/habits.h"

namespace {

// Periods with traffic that one thread computes per second: measured by scripts/bench-macro (the
// full sample airport-year, 29,141 periods with traffic, one thread) on the 15-core AMD EPYC
// development machine: 884 per second under a load average of about 10 (bench_period's fixed
// sample of that year: 780 to 980). A run computes periods on RWYTOLL_THREADS threads (all cores
// by default) at kParallelShare of that many times the one-thread rate (scripts/bench-macro: 11.1x
// to 12.2x at 15 threads on the same machine). Measure again when the program gets faster and put
// the new figures here; --rate N overrides the estimate's rate.
constexpr double kPeriodsPerSecond = 900;
constexpr double kParallelShare = 0.8;

// The rate of a whole run on the threads it will use (one when RWYTOLL_THREADS is refused).
double run_rate() {
  int threads = 1;
  if (!thread_count(std::getenv("RWYTOLL_THREADS"), available_cores(), &threads).empty()) threads = 1;
  return threads == 1 ? kPeriodsPerSecond : kPeriodsPerSecond * threads * kParallelShare;
}

constexpr int kShownPerFile = 10;  // lines of one repeating kind of problem per file
constexpr double kOverCapacity = 5;  // a period total above this many times the capacity is odd
constexpr double kSizeEnd = 500;     // the size classes cover sizes 0 to below 500

enum class Severity { error, warning };

// A kind of problem that may repeat in a file: its first kShownPerFile records are shown, the
// rest counted into one line.
struct Repeating {
  Severity severity;
  const char* what;  // plural, as in "15 more fields that are not numbers"
  int shown = 0;
  long more = 0, first_more = 0;
};

// Writes the problem lines and counts them.
struct Report {
  bool all = false;
  long errors = 0, warnings = 0;

  // Control bytes taken from the files (a NUL in a code, say) are shown escaped.
  void line(Severity s, const std::string& file, long record, const std::string& message) {
    std::printf("%s:%ld: %s: %s\n", escaped(file).c_str(), record, s == Severity::error ? "error" : "warning",
                escaped(message).c_str());
    count(s);
  }
  void count(Severity s) { ++(s == Severity::error ? errors : warnings); }
  void error(const std::string& file, long record, const std::string& m) { line(Severity::error, file, record, m); }
  void warning(const std::string& file, long record, const std::string& m) {
    line(Severity::warning, file, record, m);
  }
  // One more problem of a repeating kind.
  void repeated(Repeating& r, const std::string& file, long record, const std::string& message) {
    if (all || r.shown < kShownPerFile) {
      ++r.shown;
      line(r.severity, file, record, message);
      return;
    }
    if (r.more++ == 0) r.first_more = record;
    count(r.severity);
  }
  // The line that counts what a repeating kind did not show.
  void finish(const Repeating& r, const std::string& file) {
    if (r.more == 0) return;
    std::printf("%s:%ld: %s: %ld more %s from this record on (--all shows them)\n", escaped(file).c_str(), r.first_more,
                r.severity == Severity::error ? "error" : "warning", r.more, r.what);
  }
};

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Every field of `record` that is not a number, in column order: `parse(text, &columns)` reads
// the record as the program does and names the first such field; that field is blanked in a copy
// and the copy read again until it reads.
template <class Parse>
std::vector<Columns> bad_fields(std::string_view record, Parse&& parse) {
  std::vector<Columns> bad;
  Columns c;
  if (parse(record, &c)) return bad;  // the usual case, without a copy
  std::string copy(record);
  do {
    bad.push_back(c);
    for (int i = c.first - 1; i < c.last && i < static_cast<int>(copy.size()); ++i) copy[static_cast<std::size_t>(i)] = ' ';
  } while (!parse(std::string_view(copy), &c));
  return bad;
}

// "columns 4-10 ('  1.2x3') are not a number" for a field of `record`.
std::string not_a_number(std::string_view record, Columns c) {
  std::string text(record.substr(std::min(record.size(), static_cast<std::size_t>(c.first - 1)),
                                 static_cast<std::size_t>(c.last - c.first + 1)));
  text.resize(static_cast<std::size_t>(c.last - c.first + 1), ' ');
  return "columns " + std::to_string(c.first) + "-" + std::to_string(c.last) + " (" + quoted(text) +
         ") are not a number";
}

// Report the fields of `record` that are not numbers; false when there are any.
template <class Parse>
bool fields_read(Report& out, Repeating& kind, const std::string& file, long record_no, std::string_view record,
                 Parse&& parse) {
  std::vector<Columns> bad = bad_fields(record, parse);
  for (Columns c : bad) out.repeated(kind, file, record_no, not_a_number(record, c));
  return bad.empty();
}

bool code_has_entry(const std::string& code) { return code_slot(code) >= 0; }

// Whether the open of `file` on unit 1 with status `st` succeeded; reports it when not.
bool opened(Report& out, const std::string& file, const IoStatus& st) {
  if (st.ok()) return true;
  out.error(file, 0, st.code == IoCode::not_found ? "file not found" : "the file cannot be read: " + failure_reason(st));
  return false;
}

// What the check learns of the inputs on its way.
struct Inputs {
  CapacityTable cap, scratch;
  // The record of "runways.sum" that set each entry: 0 for none, -1 for one the run stops at.
  std::vector<long> cap_record = std::vector<long>(CapacityTable::SPAN * CapacityTable::SPAN * CapacityTable::SPAN, 0);
  bool cap_read = false;     // "runways.sum" exists
  ReferenceTables ref;
  std::array<bool, NAPT + 1> code_read{};   // record k of "alphabyapt.dat" was there
  std::array<bool, NAPT + 1> groups_read{};  // record k of "acinfobyaptp05.dat" read without error
  std::string RUNSTR;
  double ELAST = 0;
  int IAPT1 = 0, IAPT2 = 0;
  bool range_ok = false;
  long airports = 0, periods = 0;
};

void check_capacity(Report& out, Inputs& in) {
  const std::string file = CAPACITY_FILE;
  if (!opened(out, file, open_channel(1, file, FileStatus::old, Access::read))) return;
  in.cap_read = true;
  Repeating bad{Severity::error, "fields that are not numbers"};
  Repeating odd{Severity::warning, "records with codes outside '0'..'Z'"};
  std::string RWCODE;
  std::string_view record;
  long n = 0;
  for (; n < CAPACITY_RECORDS_MAX && next_record(1, &record).ok(); ++n) {
    // Problems are looked for on a scratch table, so that a record the run stops at changes nothing.
    bool ok = fields_read(out, bad, file, n + 1, record, [&](std::string_view r, Columns* c) {
      return read_capacity_record(r, in.scratch, RWCODE, c);
    });
    const int slot = code_slot(RWCODE);  // the code comes before the capacity: read either way
    if (slot < 0) {
      out.repeated(odd, file, n + 1, "code " + quoted(RWCODE) + " has characters outside '0'..'Z': the record is passed over");
    } else if (ok) {
      read_capacity_record(record, in.cap, RWCODE);
      in.cap_record[static_cast<std::size_t>(slot)] = n + 1;
    } else {
      in.cap_record[static_cast<std::size_t>(slot)] = -1;  // unknown: the run stops at this record
    }
  }
  if (n == CAPACITY_RECORDS_MAX && next_record(1, &record).ok())
    out.warning(file, n + 1,
                "records from here on are never read: the run reads at most " + std::to_string(CAPACITY_RECORDS_MAX));
  out.finish(bad, file);
  out.finish(odd, file);
  close_channel(1);
}

// One reference file: its NAPT records through `parse`, with `after(k, read)` told of each record.
template <class Parse, class After>
void check_reference_file(Report& out, Inputs& in, const std::string& file, Parse parse, After after) {
  if (!opened(out, file, open_channel(1, file, FileStatus::old, Access::read))) return;
  Repeating bad{Severity::error, "fields that are not numbers"};
  std::string_view record;
  int k = 1;
  for (; k <= NAPT && next_record(1, &record).ok(); ++k) {
    bool ok = fields_read(out, bad, file, k, record,
                          [&](std::string_view r, Columns* c) { return parse(r, in.ref, k, c); });
    after(k, ok);
  }
  out.finish(bad, file);
  if (k <= NAPT)
    out.error(file, k, "the file ends after " + std::to_string(k - 1) + " records; the run reads " + std::to_string(NAPT));
  close_channel(1);
}

void check_reference(Report& out, Inputs& in) {
  check_reference_file(out, in, ALPHA_FILE, parse_alpha, [&](int k, bool) { in.code_read[k] = true; });
  check_reference_file(out, in, PCTBUS_FILE, parse_pctbus, [](int, bool) {});
  check_reference_file(out, in, ACINFO_FILE, parse_acinfo, [&](int k, bool ok) { in.groups_read[k] = ok; });
}

void check_run_string(Report& out, Inputs& in, const std::vector<std::string>& args) {
  const std::string file = "run string";
  GETCL(in.RUNSTR, args);
  const std::string is = " (the run string is " + quoted(in.RUNSTR) + ")";
  Columns c;
  if (!read_run_string(in.RUNSTR, in.ELAST, in.IAPT1, in.IAPT2, &c).ok()) {
    for (Columns b : bad_fields(in.RUNSTR, [&](std::string_view r, Columns* at) {
           double e;
           int a, z;
           return read_run_string(std::string(r), e, a, z, at).ok();
         }))
      out.error(file, 1, not_a_number(in.RUNSTR, b) + is);
    return;
  }
  const std::string range = std::to_string(in.IAPT1) + " to " + std::to_string(in.IAPT2);
  if (range_refused(in.IAPT1, in.IAPT2)) {
    out.error(file, 1, "the airport range " + range + " lies outside the airport list 1.." + std::to_string(NAPT) + is);
  } else if (in.IAPT2 < in.IAPT1) {
    out.warning(file, 1, "the airport range " + range + " is empty: the run processes no airport" + is);
  } else {
    in.range_ok = true;
  }
  if (elasticity_refused(in.ELAST)) out.error(file, 1, "the price elasticity (columns 1-2) is 0" + is);
}

std::string airport_name(const Inputs& in, int k) {
  return "airport " + std::to_string(k) + " (" + in.ref.APTCODE[k] + ")";
}

// A list of categories with an optional note each: "3, 7" or "16 size 530, 22 size 512".
struct CategoryList {
  std::string text;
  int n = 0;
  void add(int j, const std::string& note = "") {
    text += (n++ == 0 ? "" : ", ") + std::to_string(j) + note;
  }
};

void check_code_and_capacity(Report& out, const Inputs& in, int k) {
  const std::string& code = in.ref.APTCODE[k];
  if (!code_has_entry(code)) {
    out.warning(ALPHA_FILE, k,
                airport_name(in, k) + ": the code has characters outside '0'..'Z', so it has no capacity (0) and its "
                "delay factors are infinite");
    return;
  }
  const std::size_t slot = static_cast<std::size_t>(code_slot(code));
  if (!in.cap_read || in.cap_record[slot] < 0) return;  // reported already: the run stops before this
  const std::int32_t cap = in.cap.RWYCAP[slot];
  if (in.cap_record[slot] == 0) {
    out.warning(ALPHA_FILE, k, airport_name(in, k) + " is not in " + CAPACITY_FILE +
                                   ": its capacity is 0, so its delay factors are infinite");
  } else if (cap == 0) {
    out.warning(CAPACITY_FILE, in.cap_record[slot],
                airport_name(in, k) + " has capacity 0: its delay factors are infinite");
  } else if (cap < 0) {
    out.warning(CAPACITY_FILE, in.cap_record[slot],
                airport_name(in, k) + " has capacity " + std::to_string(cap) + ", below 0: its delay falls as traffic grows");
  }
}

// The group data of the categories that have traffic at airport k: the categories that fall back
// on group 19, and the sizes that the size classes do not cover.
void check_groups(Report& out, const Inputs& in, int k, const std::array<bool, NCAT>& flown) {
  if (!in.groups_read[k]) return;
  const ReferenceTables& t = in.ref;
  CategoryList fallback, sizes;
  for (int j = 1; j <= NCAT; ++j) {
    if (!flown[static_cast<std::size_t>(j - 1)]) continue;
    int g = j + 1;
    if (!(t.ACINF1[k][g] > 0 && t.ACINF2[k][g] > 0)) {  // the branch test of the cost model
      fallback.add(j);
      g = 19;
    }
    const double s = t.ACINF2[k][g];
    if (s >= kSizeEnd || s < 0) sizes.add(j, " size " + number(s) + " (group " + std::to_string(g) + ")");
  }
  const bool one = fallback.n == 1;
  if (fallback.n > 0)
    out.warning(ACINFO_FILE, k,
                airport_name(in, k) + ": " + (one ? "category " : "categories ") + fallback.text +
                    (one ? " has" : " have") + " traffic but no group data with ACINF1 and ACINF2 both above 0: " +
                    (one ? "it takes" : "they take") + " the costs of group 19");
  if (sizes.n > 0)
    out.warning(ACINFO_FILE, k,
                airport_name(in, k) + ": sizes outside 0 to below " + number(kSizeEnd) +
                    ", which the size classes do not cover: " + (sizes.n == 1 ? "category " : "categories ") +
                    sizes.text);
}

// Airport k's traffic file, read on unit 1 as the run reads it: an airport whose code repeats the
// one just before it finds the file still open and reads on after the previous airport's records.
// *records is the number of records already read from the file open on unit 1.
void check_airport(Report& out, Inputs& in, int k, long* records) {
  const std::string& code = in.ref.APTCODE[k];
  check_code_and_capacity(out, in, k);

  const std::string before = channel_is_open(1) ? channel_file(1) : "";
  if (!opened(out, traffic_file_name(code), open_traffic(code))) {
    *records = 0;
    return;
  }
  // The file read: the airport's own, or the one still open, when its name differs only in
  // letter case or it is the same file on disk.
  const std::string file = channel_file(1);
  const bool continued = file == before;
  if (!continued) *records = 0;
  const long first = *records + 1;

  const double CAPAC = static_cast<double>(capacity_of(in.cap, code));
  Repeating bad{Severity::error, "fields that are not numbers"};
  Repeating negative{Severity::warning, "records with negative counts"};
  Repeating stops{Severity::error, "periods with negative counts and none positive"};
  std::array<bool, NCAT> flown{};
  long over = 0, first_over = 0;
  PeriodRecord P;
  std::string_view record;
  for (int left = NPERIOD; left > 0; --left) {
    if (!next_record(1, &record).ok()) {
      const std::string ends = "the file ends after " + std::to_string(*records) + " records";
      if (continued)
        out.error(file, *records + 1,
                  airport_name(in, k) + " has the code of airport " + std::to_string(k - 1) +
                      " just before it, so it reads on from record " + std::to_string(first) + " where that one stopped, and " +
                      ends);
      else
        out.error(file, *records + 1, ends + "; the run reads " + std::to_string(NPERIOD));
      break;
    }
    const long r = ++*records;
    if (!fields_read(out, bad, file, r, record,
                     [&](std::string_view text, Columns* c) { return parse_period(text, P, c); }))
      continue;
    double TRAFSUM = 0;
    bool positive = false;
    CategoryList below;
    for (int j = 0; j < NCAT; ++j) {
      const double n = P.TRAF[static_cast<std::size_t>(j)];
      TRAFSUM += n;
      if (n > 0) positive = flown[static_cast<std::size_t>(j)] = true;
      if (n < 0) below.add(j + 1);
    }
    if (TRAFSUM != 0) {
      ++in.periods;
      if (CAPAC > 0 && TRAFSUM > kOverCapacity * CAPAC && over++ == 0) first_over = r;
    }
    if (below.n == 0) continue;
    if (TRAFSUM != 0 && !positive)
      out.repeated(stops, file, r,
                   "the counts are negative with none positive: the solver gets no equation and stops the run");
    else
      out.repeated(negative, file, r,
                   std::string("negative count") + (below.n == 1 ? " in category " : "s in categories ") + below.text +
                       (TRAFSUM == 0 ? " (the period is skipped: its counts sum to 0)" : ""));
  }
  out.finish(bad, file);
  out.finish(negative, file);
  out.finish(stops, file);
  if (over > 0)
    out.warning(file, first_over,
                std::to_string(over) + (over == 1 ? " period has" : " periods have") + " a total above " +
                    number(kOverCapacity) + " times the capacity " + number(CAPAC) + " of " + airport_name(in, k) +
                    (over == 1 ? ": this record" : ", the first at this record"));
  check_groups(out, in, k, flown);
}

std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string duration(double seconds) {
  char buf[64];
  if (!(seconds < 3.6e9)) return "more than a million hours";
  if (seconds < 60) {
    std::snprintf(buf, sizeof buf, "%.1f s", seconds);
  } else if (seconds < 3600) {
    long s = std::lround(seconds);
    std::snprintf(buf, sizeof buf, "%ld min %02ld s", s / 60, s % 60);
  } else {
    long m = std::lround(seconds / 60);
    std::snprintf(buf, sizeof buf, "%ld h %02ld min", m / 60, m % 60);
  }
  return buf;
}

const char kUsage[] =
    "usage: rwytoll-check [--rate N] [--all] EE FFF LLL   (the arguments of the run, in its folder; "
    "N: periods with traffic per second of the run; by default %g per thread on the threads "
    "RWYTOLL_THREADS gives, all cores when unset)\n";

}  // namespace

int main(int argc, char** argv) {
  open_standard_streams("rwytoll-check");
  char usage[sizeof kUsage + 32];
  std::snprintf(usage, sizeof usage, kUsage, kPeriodsPerSecond);
  if (int st = answer_habits(argc, argv, "rwytoll-check", usage); st >= 0) return st;
  Report out;
  double rate = run_rate();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--", 0) != 0) {
      args.push_back(a);
    } else if (a == "--all") {
      out.all = true;
    } else if (a == "--rate" && i + 1 < argc) {
      const char* text = argv[++i];
      char* end = nullptr;
      rate = std::strtod(text, &end);
      if (end == text || *end != '\0' || !(rate > 0) || !std::isfinite(rate)) {
        std::fprintf(stderr, "rwytoll-check: --rate must be a positive finite number (periods with traffic per second), not '%s'\n",
                     escaped(text).c_str());
        std::fprintf(stderr, kUsage, kPeriodsPerSecond);
        return 2;
      }
    } else {
      std::fprintf(stderr, kUsage, kPeriodsPerSecond);
      return 2;
    }
  }

  // A thread count the run refuses stops it before it reads anything.
  int threads = 0;
  const std::string refused = thread_count(std::getenv("RWYTOLL_THREADS"), available_cores(), &threads);
  if (!refused.empty()) out.error("environment", 0, refused.substr(0, refused.size() - 1) + ": the run refuses to start");

  auto in = std::make_unique<Inputs>();
  check_capacity(out, *in);
  check_reference(out, *in);
  check_run_string(out, *in, args);
  if (in->range_ok) {
    long records = 0;
    for (int k = in->IAPT1; k <= in->IAPT2; ++k) {
      if (!in->code_read[k]) continue;  // "alphabyapt.dat" is short: reported
      ++in->airports;
      check_airport(out, *in, k, &records);
    }
    close_channel(1);
  }

  std::printf("rwytoll-check: %s, %s, %s checked, %s; estimated run time %s at %s periods with traffic per second\n",
              plural(out.errors, "error", "errors").c_str(), plural(out.warnings, "warning", "warnings").c_str(),
              plural(in->airports, "airport", "airports").c_str(),
              plural(in->periods, "period with traffic", "periods with traffic").c_str(),
              duration(static_cast<double>(in->periods) / rate).c_str(), number(rate).c_str());
  return out.errors > 0 ? 1 : 0;
}
