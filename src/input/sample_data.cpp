#include "input/sample_data.h"

#include <cstdio>
#include <utility>

namespace sample_data {

namespace {

constexpr int kDays = 365;
constexpr int kPeriodsPerDay = 96;
static_assert(kPeriods == kDays * kPeriodsPerDay);
constexpr int kMaxCount = 15;     // flights of one category in one period
constexpr int kExtraCodes = 40;   // codes in runways.sum beyond the airport list
constexpr int kStaleRecords = 3;  // earlier runways.sum records overwritten later

// splitmix64: a 64-bit counter passed through an integer mixer.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

struct Rng {
  std::uint64_t state;
  std::uint64_t next() { return mix(state += 0x9E3779B97F4A7C15ULL); }
  // A whole number in lo..hi, both included.
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
  // True with a chance of one in n.
  bool one_in(int n) { return next() % static_cast<std::uint64_t>(n) == 0; }
};

// The purposes that get a stream of their own.
enum Stream : std::uint64_t { kCodes = 1, kReference = 2, kRunways = 3, kTraffic = 4 };

// The stream for one purpose and one airport position (0 where no airport is meant).
Rng stream_for(std::uint64_t seed, Stream purpose, int position) {
  return Rng{mix(seed ^ mix((static_cast<std::uint64_t>(purpose) << 32) + position))};
}

// Aircraft kinds of the categories: seats and stage length (miles) they fly.
struct Kind {
  int min_seats, max_seats, min_stage, max_stage;
};
constexpr Kind kTurboprop{9, 70, 100, 500};
constexpr Kind kRegionalJet{37, 110, 200, 1300};
constexpr Kind kNarrowBody{110, 220, 300, 2800};
constexpr Kind kWideBody{220, 400, 1500, 3000};
constexpr Kind kVeryLarge{501, 560, 2500, 3000};

// Kind of each group: group 1 is the default group, group g belongs to category g-1.
constexpr std::array<Kind, kGroups> kGroupKind{
    kNarrowBody,                                                                       // 1
    kNarrowBody,  kTurboprop,  kRegionalJet, kNarrowBody, kTurboprop,   kRegionalJet,  // 2-7
    kWideBody,    kNarrowBody, kTurboprop,   kWideBody,   kTurboprop,   kRegionalJet,  // 8-13
    kNarrowBody,  kWideBody,   kRegionalJet, kVeryLarge,  kWideBody,    kNarrowBody,   // 14-19
    kRegionalJet, kTurboprop,  kNarrowBody,  kVeryLarge,  kRegionalJet, kNarrowBody};  // 20-25

// `count` distinct upper-case codes (digits in the third place when `with_digits`), none in `taken`.
std::vector<std::string> draw_codes(Rng& rng, int count, bool with_digits, std::vector<std::string>& taken) {
  std::vector<std::string> codes;
  while (static_cast<int>(codes.size()) < count) {
    std::string code(3, 'A');
    for (int i = 0; i < 3; ++i) code[i] = static_cast<char>('A' + rng.range(0, 25));
    if (with_digits && rng.one_in(4)) code[2] = static_cast<char>('0' + rng.range(0, 9));
    bool seen = false;
    for (const std::string& t : taken) seen = seen || t == code;
    if (seen) continue;
    taken.push_back(code);
    codes.push_back(code);
  }
  return codes;
}

Group draw_data(Rng& rng, const Kind& kind) {
  Group g;
  g.stage = rng.range(kind.min_stage, kind.max_stage);
  g.seats = rng.range(kind.min_seats, kind.max_seats);
  g.passengers = g.seats * rng.range(55, 92) / 100;
  // About 470 mph in the air plus taxi time: 30 minutes at 100 miles, 400 at 3000, a little spread.
  int tenths = 300 + (g.stage - 100) * 3700 / 2900 + rng.range(-50, 50);
  g.block_tenths = tenths < 300 ? 300 : tenths > 4000 ? 4000 : tenths;
  return g;
}

// The airport list with its reference data and its traffic parameters.
std::vector<Airport> draw_airports(std::uint64_t seed, std::vector<std::string>& taken) {
  Rng code_rng = stream_for(seed, kCodes, 0);
  std::vector<std::string> codes = draw_codes(code_rng, kAirports, false, taken);
  std::vector<Airport> airports(kAirports);
  for (int k = 0; k < kAirports; ++k) {
    Airport& a = airports[k];
    Rng rng = stream_for(seed, kReference, k + 1);
    a.code = codes[k];
    a.alpha_milli = rng.range(500, 3000);
    a.pctbus_milli = rng.range(150, 600);
    a.capacity = rng.range(10, 60);
    a.intensity_permille = rng.range(850, 1100);
    a.zero_style = k % 4;

    for (int g = 0; g < kGroups; ++g) a.groups[g] = draw_data(rng, kGroupKind[g]);
    // Missing data in about one group in six. Group 1 (the default) always has data; group 19
    // (the fallback) goes missing in its own way below; groups 13 and 24 are replaced by copies
    // when the program loads the record, so a gap there would never be seen.
    bool has_gap = false;
    for (int g = 2; g <= kGroups; ++g) {
      if (g == 19 || !rng.one_in(6)) continue;
      a.groups[g - 1].form = static_cast<GroupForm>(rng.range(1, 5));
      has_gap = has_gap || (g != 13 && g != 24);
    }
    if (!has_gap) {
      std::vector<int> open;
      for (int g = 2; g <= kGroups; ++g)
        if (g != 13 && g != 19 && g != 24) open.push_back(g);
      int g = open[static_cast<std::size_t>(rng.range(0, static_cast<int>(open.size()) - 1))];
      a.groups[g - 1].form = static_cast<GroupForm>(rng.range(1, 5));
    }
    // No stage length in group 19 makes the program complete groups 13, 19 and 24 from group 1;
    // airport 3 always does, so that the first airports show both completions.
    if (k + 1 == 3 || rng.one_in(6)) a.groups[18].form = rng.one_in(2) ? GroupForm::kBlank : GroupForm::kZero;

    // The categories flown here: more at bigger airports, one or two dominant.
    int active = 4 + a.capacity / 8;
    std::array<int, kCategories> order{};
    for (int j = 0; j < kCategories; ++j) order[j] = j;
    for (int i = 0; i < active; ++i) {
      std::swap(order[i], order[rng.range(i, kCategories - 1)]);
      int w = rng.range(1, 20);
      a.weight[order[i]] = i == 0 ? 5 * w : i == 1 ? 3 * w : w;
    }
  }
  return airports;
}

void append(std::string& out, const char* format, int a, int b = 0) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, format, a, b);
  out.append(buf, static_cast<std::size_t>(n));
}

std::string alpha_file(const std::vector<Airport>& airports) {
  std::string out;
  for (const Airport& a : airports) {
    out += a.code;
    append(out, "%3d.%03d\n", a.alpha_milli / 1000, a.alpha_milli % 1000);
  }
  return out;
}

std::string pctbus_file(const std::vector<Airport>& airports) {
  std::string out;
  for (int k = 0; k < kAirports; ++k) {
    const Airport& a = airports[k];
    char name[32];
    std::snprintf(name, sizeof name, " Sample airport %-10d", k + 1);  // columns 4-29
    out += a.code;
    out += name;
    append(out, "%6d.%03d\n", a.pctbus_milli / 1000, a.pctbus_milli % 1000);
  }
  return out;
}

void append_group(std::string& out, const Group& g) {
  switch (g.form) {
    case GroupForm::kBlank: out.append(24, ' '); break;
    case GroupForm::kZero: out += "     0     0     0     0"; break;
    default:
      append(out, "%6d", g.form == GroupForm::kNoStage ? 0 : g.form == GroupForm::kNegativeStage ? -1 : g.stage);
      append(out, "%6d", g.form == GroupForm::kNoSeats ? 0 : g.seats);
      append(out, "%5d.", g.passengers);
      append(out, "%4d.%d", g.block_tenths / 10, g.block_tenths % 10);
  }
  out += "  ";
}

std::string aircraft_file(const std::vector<Airport>& airports) {
  std::string out;
  for (const Airport& a : airports) {
    out += a.code;
    for (const Group& g : a.groups) append_group(out, g);
    out += '\n';
  }
  return out;
}

// The airport list and the extra codes in shuffled order, after a few stale records of listed
// airports that the later records overwrite.
std::string runways_file(std::uint64_t seed, const std::vector<Airport>& airports, std::vector<std::string>& taken) {
  Rng rng = stream_for(seed, kRunways, 0);
  std::vector<std::string> extra = draw_codes(rng, kExtraCodes, true, taken);
  struct Entry {
    std::string code;
    int capacity;
  };
  std::vector<Entry> entries;
  for (const Airport& a : airports) entries.push_back({a.code, a.capacity});
  for (const std::string& c : extra) entries.push_back({c, rng.range(10, 60)});
  for (std::size_t i = entries.size() - 1; i > 0; --i)
    std::swap(entries[i], entries[static_cast<std::size_t>(rng.range(0, static_cast<int>(i)))]);

  std::string out;
  for (int i = 0; i < kStaleRecords; ++i) {
    const Airport& a = airports[static_cast<std::size_t>(rng.range(0, kAirports - 1))];
    out += a.code;
    append(out, "     %5d\n", a.capacity + rng.range(1, 9));
  }
  for (const Entry& e : entries) {
    out += e.code;
    append(out, "     %5d\n", e.capacity);
  }
  return out;
}

// Daily profile in thousandths of capacity per hour of day: empty nights, peaks at 8 and 18.
constexpr std::array<int, 24> kHourly{60,  0,   0,   0,   0,   150,  650,  1050, 1150, 950, 800, 780,
                                      800, 820, 800, 850, 980, 1120, 1180, 1000, 800,  600, 350, 150};
constexpr std::array<int, 12> kMonthPercent{88, 90, 97, 100, 103, 110, 112, 111, 102, 100, 94, 96};
constexpr std::array<int, 12> kMonthDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<int, 7> kWeekdayPercent{102, 100, 100, 103, 105, 80, 90};  // Monday first

using Counts = std::array<std::uint8_t, kCategories>;

struct Date {
  int month;  // 1-12
  int day;    // 1-31
};

// The date of day `n` (0-364) of the year.
Date date_of(int n) {
  int month = 0;
  while (n >= kMonthDays[month]) n -= kMonthDays[month++];
  return {month + 1, n + 1};
}

// The year of counts of one airport, period by period.
std::vector<Counts> draw_traffic(std::uint64_t seed, int position, const Airport& a) {
  Rng rng = stream_for(seed, kTraffic, position);
  int active = 0, weight_sum = 0;
  for (int w : a.weight) {
    active += w > 0;
    weight_sum += w;
  }
  std::vector<Counts> year(kPeriods);
  for (int day = 0; day < kDays; ++day) {
    // 1 January 2005 was a Saturday.
    std::int64_t day_scale = std::int64_t{kMonthPercent[date_of(day).month - 1]} * kWeekdayPercent[(day + 5) % 7] *
                             a.intensity_permille * a.capacity;
    for (int p = 0; p < kPeriodsPerDay; ++p) {
      int hour = p / 4, quarter = p % 4;
      if (kHourly[hour] == 0) continue;
      // Expected flights in thousandths, moving a quarter of the way to the next hour per quarter.
      std::int64_t hourly = (kHourly[hour] * (4 - quarter) + kHourly[(hour + 1) % 24] * quarter) / 4;
      std::int64_t expected = day_scale * hourly / 10'000'000;
      std::int64_t drawn = expected * rng.range(800, 1200) / 1000;
      int total = static_cast<int>(drawn / 1000) + (rng.range(0, 999) < drawn % 1000);
      if (total > active * kMaxCount) total = active * kMaxCount;

      Counts& c = year[static_cast<std::size_t>(day * kPeriodsPerDay + p)];
      std::array<int, kCategories> w = a.weight;
      int sum = weight_sum;
      for (int f = 0; f < total; ++f) {
        int pick = rng.range(0, sum - 1), j = 0;
        while (pick >= w[j]) pick -= w[j++];
        if (++c[j] == kMaxCount) {  // full: no further flights of this category
          sum -= w[j];
          w[j] = 0;
        }
      }
    }
  }
  return year;
}

// Keep at most `limit` of the periods with traffic, spread evenly over the year; clear the rest.
void limit_traffic(std::vector<Counts>& year, int limit) {
  std::vector<int> busy;
  for (int i = 0; i < kPeriods; ++i) {
    int sum = 0;
    for (int n : year[i]) sum += n;
    if (sum > 0) busy.push_back(i);
  }
  if (static_cast<int>(busy.size()) <= limit) return;
  std::vector<bool> keep(kPeriods, false);
  for (int i = 0; i < limit; ++i)
    keep[busy[static_cast<std::size_t>(std::int64_t{i} * static_cast<std::int64_t>(busy.size()) / limit)]] = true;
  for (int i = 0; i < kPeriods; ++i)
    if (!keep[i]) year[i] = Counts{};
}

void put2(char* at, int n) {
  at[0] = static_cast<char>('0' + n / 10);
  at[1] = static_cast<char>('0' + n % 10);
}

// One count in two columns. The four styles exercise the ways a count may be written: zero as
// ' 0', as blanks, as '00' (with '07' for seven), or blanks with left-aligned counts ('7 ').
void count_field(char* at, int n, int style) {
  if (n == 0) {
    at[0] = style == 2 ? '0' : ' ';
    at[1] = style == 0 || style == 2 ? '0' : ' ';
  } else if (style == 2 || n >= 10) {
    put2(at, n);
  } else if (style == 3) {
    at[0] = static_cast<char>('0' + n);
    at[1] = ' ';
  } else {
    at[0] = ' ';
    at[1] = static_cast<char>('0' + n);
  }
}

// 35,040 records: month, day, hour, quarter (1-4), then the 24 counts in columns 12-59.
std::string traffic_file(const std::vector<Counts>& year, int style) {
  constexpr int kRecord = 11 + 2 * kCategories + 1;  // with its line feed
  std::string out(static_cast<std::size_t>(kPeriods) * kRecord, ' ');
  char* rec = out.data();
  for (int day = 0; day < kDays; ++day) {
    Date date = date_of(day);
    for (int p = 0; p < kPeriodsPerDay; ++p, rec += kRecord) {
      put2(rec, date.month);
      put2(rec + 3, date.day);
      put2(rec + 6, p / 4);
      rec[9] = static_cast<char>('1' + p % 4);
      const Counts& c = year[static_cast<std::size_t>(day * kPeriodsPerDay + p)];
      for (int j = 0; j < kCategories; ++j) count_field(rec + 11 + 2 * j, c[j], style);
      rec[kRecord - 1] = '\n';
    }
  }
  return out;
}

}  // namespace

Sample draw_sample(std::uint64_t seed) {
  Sample s;
  s.seed = seed;
  s.airports = draw_airports(seed, s.taken);
  return s;
}

std::vector<SampleFile> sample_files(const Sample& s, const std::array<bool, kAirports>& traffic) {
  static constexpr const char* kReferenceFiles[] = {"runways.sum", "alphabyapt.dat", "odpctbus.dat",
                                                    "acinfobyaptp05.dat"};
  std::vector<SampleFile> t;
  for (int r = 0; r < 4; ++r) t.push_back({kReferenceFiles[r], -1, r});
  for (int k = 0; k < kAirports; ++k)
    if (traffic[k]) t.push_back({s.airports[k].code + "2005.dat", k, 0});
  return t;
}

std::string sample_bytes(const Sample& s, const SampleFile& f, int traffic_periods) {
  if (f.airport >= 0) {
    std::vector<Counts> year = draw_traffic(s.seed, f.airport + 1, s.airports[f.airport]);
    limit_traffic(year, traffic_periods);
    return traffic_file(year, s.airports[f.airport].zero_style);
  }
  switch (f.reference) {
    case 0: {
      std::vector<std::string> codes = s.taken;  // the codes drawn so far; the extra codes join a copy
      return runways_file(s.seed, s.airports, codes);
    }
    case 1: return alpha_file(s.airports);
    case 2: return pctbus_file(s.airports);
    default: return aircraft_file(s.airports);
  }
}

}  // namespace sample_data
