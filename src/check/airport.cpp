/*
 * Checks one airport: its code and capacity, then its traffic file record by record, then the
 * group data of the categories that the traffic showed to be flown. The traffic pass hands its
 * `flown` flags to that last step and adds its periods with traffic to the shared totals. The
 * capacity and reference tables in CheckedInputs must be filled before. The input unit stays open
 * on return, because the next airport may read on in the same file, so the caller closes it after
 * the last one.
 */
#include "check/inputs.h"

#include <string_view>

#include "input/traffic.h"
#include "model/rules.h"
#include "records/channels.h"

namespace {

// A period total above this many times the capacity is odd.
constexpr double kOverCapacity = 5;

std::string airport_name(const CheckedInputs& in, int k) {
  return "airport " + std::to_string(k) + " (" + in.ref.APTCODE[k] + ")";
}

// Gives at most one warning, for the first case that fits. cap_record, not the capacity, tells a
// code that no record set from a code whose record says 0.
void check_code_and_capacity(ProblemLog& log, const CheckedInputs& in, int k) {
  const std::string& code = in.ref.APTCODE[k];
  if (code_slot(code) < 0) {
    report_warning(log, ALPHA_FILE, k,
                   airport_name(in, k) +
                       ": the code has characters outside '0'..'Z', so it has no capacity (0) and "
                       "its delay factors are infinite");
    // A negative slot must not reach the cast below, where it would become a huge index.
    return;
  }
  const std::size_t slot = static_cast<std::size_t>(code_slot(code));
  if (!in.cap_read || in.cap_record[slot] < 0) return;  // reported already: the run stops before this
  const std::int32_t cap = in.cap.RWYCAP[slot];
  if (in.cap_record[slot] == 0) {
    report_warning(
        log, ALPHA_FILE, k,
        airport_name(in, k) + " is not in " + CAPACITY_FILE + ": its capacity is 0, so its delay factors are infinite");
  } else if (cap == 0) {
    report_warning(log, CAPACITY_FILE, in.cap_record[slot],
                   airport_name(in, k) + " has capacity 0: its delay factors are infinite");
  } else if (cap < 0) {
    report_warning(
        log, CAPACITY_FILE, in.cap_record[slot],
        airport_name(in, k) + " has capacity " + std::to_string(cap) + ", below 0: its delay falls as traffic grows");
  }
}

// The group data of the categories that have traffic at airport k, by the cost model's own rules:
// the categories that fall back on group 19, and the sizes that the size classes do not cover.
void check_groups(ProblemLog& log, const CheckedInputs& in, int k, const std::array<bool, NCAT>& flown) {
  // A record that was missing or had a bad field was reported with its file; its table entries are
  // not judged a second time.
  if (!in.groups_read[k]) return;
  const ReferenceTables& t = in.ref;
  CategoryList fallback, sizes;
  for (int j = 1; j <= NCAT; ++j) {
    if (!flown[static_cast<std::size_t>(j - 1)]) continue;
    // Groups run one ahead of categories: category 1 looks at group 2, category 18 at group 19.
    int g = j + 1;
    if (!group_has_costs(t.ACINF1[k][g], t.ACINF2[k][g])) {
      add_category(fallback, j);
      g = FALLBACK_GROUP;
    }
    // Looked up after the fallback, so the size tested belongs to the group whose costs are taken.
    // A category without costs is tested with the size of group 19 and can stand in both lists.
    const double s = t.ACINF2[k][g];
    if (size_outside_classes(s)) add_category(sizes, j, " size " + number(s) + " (group " + std::to_string(g) + ")");
  }
  const bool one = fallback.n == 1;
  if (fallback.n > 0)
    report_warning(log, ACINFO_FILE, k,
                   airport_name(in, k) + ": " + (one ? "category " : "categories ") + fallback.text +
                       (one ? " has" : " have") + " traffic but no group data with ACINF1 and ACINF2 both above 0: " +
                       (one ? "it takes" : "they take") + " the costs of group " + std::to_string(FALLBACK_GROUP));
  if (sizes.n > 0)
    report_warning(log, ACINFO_FILE, k,
                   airport_name(in, k) + ": sizes outside 0 to below " + number(SIZE_CLASSES_END) +
                       ", which the size classes do not cover: " + (sizes.n == 1 ? "category " : "categories ") +
                       sizes.text);
}

}  // namespace

void check_airport(ProblemLog& log, CheckedInputs& in, int k, long* records) {
  const std::string& code = in.ref.APTCODE[k];
  check_code_and_capacity(log, in, k);

  // Taken before the open below, which can put another file on the unit.
  const std::string before = channel_is_open(INPUT_UNIT) ? channel_file(INPUT_UNIT) : "";
  if (!opened(log, traffic_file_name(code), open_traffic(code))) {
    *records = 0;
    return;
  }
  // The file read: the airport's own, or the one still open, when its name differs only in
  // letter case or it is the same file on disk.
  const std::string file = channel_file(INPUT_UNIT);
  const bool continued = file == before;
  if (!continued) *records = 0;
  // A newly opened file gives 1; if the airport before read n records of this same file, this one
  // starts at n + 1. Kept for the message, as *records moves on in the loop.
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
    // Any failed read is taken as the end of the file. It gives one error and ends the loop, but
    // the summaries below still cover the records read so far.
    if (!next_record(INPUT_UNIT, &record).ok()) {
      const std::string ends = "the file ends after " + std::to_string(*records) + " records";
      if (continued)
        report_error(log, file, *records + 1,
                     airport_name(in, k) + " has the code of airport " + std::to_string(k - 1) +
                         " just before it, so it reads on from record " + std::to_string(first) +
                         " where that one stopped, and " + ends);
      else
        report_error(log, file, *records + 1, ends + "; the run reads " + std::to_string(NPERIOD));
      break;
    }
    // Counted before the fields are looked at, so a bad record uses up one of the NPERIOD reads
    // and the numbers of later records stay right.
    const long r = ++*records;
    // A record with a bad field is left out of the period count, the flown categories and the
    // capacity test.
    if (!fields_read(log, bad, file, r, record,
                     [&](std::string_view text, Columns* c) { return parse_period(text, P, c); }))
      continue;
    const double TRAFSUM = category_total(P.TRAF);
    bool active = false;
    CategoryList below;
    for (int j = 0; j < NCAT; ++j) {
      const double n = P.TRAF[static_cast<std::size_t>(j)];
      // `active` belongs to this record alone, while `flown` gathers over the whole file for
      // check_groups.
      if (category_active(n)) active = flown[static_cast<std::size_t>(j)] = true;
      if (n < 0) add_category(below, j + 1);
    }
    const bool computed = period_has_traffic(TRAFSUM);
    if (computed) {
      ++in.periods;
      // `over` goes up only when both tests before it hold, so first_over keeps the first such
      // record. With a capacity of 40 the limit is 200: a total of 200 passes, 201 is counted. A
      // capacity of 0 or less is kept out, since it gives no usable limit.
      if (CAPAC > 0 && TRAFSUM > kOverCapacity * CAPAC && over++ == 0) first_over = r;
    }
    if (below.n == 0) continue;
    // A negative count is an error only when the period is computed and no category is active.
    // Otherwise it is a warning: counts of 5 and -5, for example, sum to 0 and the period is
    // skipped.
    if (computed && !active)
      report_repeated(log, stops, file, r,
                      "the counts are negative with none positive: the solver gets no equation and stops the run");
    else
      report_repeated(log, negative, file, r,
                      std::string("negative count") + (below.n == 1 ? " in category " : "s in categories ") +
                          below.text + (computed ? "" : " (the period is skipped: its counts sum to 0)"));
  }
  finish_repeated(log, bad, file);
  finish_repeated(log, negative, file);
  finish_repeated(log, stops, file);
  if (over > 0)
    report_warning(log, file, first_over,
                   std::to_string(over) + (over == 1 ? " period has" : " periods have") + " a total above " +
                       number(kOverCapacity) + " times the capacity " + number(CAPAC) + " of " + airport_name(in, k) +
                       (over == 1 ? ": this record" : ", the first at this record"));
  // Comes last because `flown` is complete only once the traffic records have been read.
  check_groups(log, in, k, flown);
}
