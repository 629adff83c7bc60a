/*
 * Reads the capacity file, the three reference files and the run string with the run's own
 * parsers, turning what they refuse into problem lines. The files share the input unit, so each is
 * closed before the next is opened. check_reference has to come before check_run_string, which
 * uses the airport codes. What is learned stays in CheckedInputs, where range_ok and opens tell
 * the caller which later checks make sense.
 */
#include "check/inputs.h"

#include <string_view>

#include "records/channels.h"
#include "run/setup.h"

void check_capacity(ProblemLog& log, CheckedInputs& in) {
  const std::string file = CAPACITY_FILE;
  if (!opened(log, file, open_channel(INPUT_UNIT, file, FileStatus::old, Access::read))) return;
  in.cap_read = true;
  Repeating bad{Severity::error, "fields that are not numbers"};
  Repeating odd{Severity::warning, "records with codes outside '0'..'Z'"};
  std::string RWCODE;
  std::string_view record;
  long n = 0;
  // The limit is tested before the read, so after a full count the next record is still unread for
  // the test below the loop.
  for (; n < CAPACITY_RECORDS_MAX && next_record(INPUT_UNIT, &record).ok(); ++n) {
    // Problems are looked for on a scratch table, so that a record the run stops at changes nothing.
    bool ok = fields_read(log, bad, file, n + 1, record, [&](std::string_view r, Columns* c) {
      return read_capacity_record(r, in.scratch, RWCODE, c);
    });
    const int slot = code_slot(RWCODE);  // the code comes before the capacity: read either way
    if (slot < 0) {
      report_repeated(log, odd, file, n + 1,
                      "code " + quoted(RWCODE) + " has characters outside '0'..'Z': the record is passed over");
    } else if (ok) {
      // Read a second time, now into the real table. When a slot occurs again, cap_record names
      // the later record.
      read_capacity_record(record, in.cap, RWCODE);
      in.cap_record[static_cast<std::size_t>(slot)] = n + 1;
    } else {
      in.cap_record[static_cast<std::size_t>(slot)] = -1;  // unknown: the run stops at this record
    }
  }
  // n records have been read, so the first one beyond the limit has the number n + 1.
  if (n == CAPACITY_RECORDS_MAX && next_record(INPUT_UNIT, &record).ok())
    report_warning(
        log, file, n + 1,
        "records from here on are never read: the run reads at most " + std::to_string(CAPACITY_RECORDS_MAX));
  finish_repeated(log, bad, file);
  finish_repeated(log, odd, file);
  close_channel(INPUT_UNIT);
}

namespace {

// One reference file: its NAPT records through `parse`, with `after(k, read)` told of each record.
template <class Parse, class After>
void check_reference_file(ProblemLog& log, CheckedInputs& in, const std::string& file, Parse parse, After after) {
  if (!opened(log, file, open_channel(INPUT_UNIT, file, FileStatus::old, Access::read))) return;
  Repeating bad{Severity::error, "fields that are not numbers"};
  std::string_view record;
  int k = 1;
  for (; k <= NAPT && next_record(INPUT_UNIT, &record).ok(); ++k) {
    // A record with bad fields is parsed again with those fields blanked, straight into in.ref, so
    // its other fields still reach the tables.
    bool ok =
        fields_read(log, bad, file, k, record, [&](std::string_view r, Columns* c) { return parse(r, in.ref, k, c); });
    after(k, ok);
  }
  finish_repeated(log, bad, file);
  // k stops at the first record that could not be read: after 70 records it is 71, and the message
  // counts k - 1.
  if (k <= NAPT)
    report_error(log, file, k,
                 "the file ends after " + std::to_string(k - 1) + " records; the run reads " + std::to_string(NAPT));
  close_channel(INPUT_UNIT);
}

}  // namespace

void check_reference(ProblemLog& log, CheckedInputs& in) {
  // The code counts as read even when the parse found a bad field, since only the record's
  // presence matters here; groups_read below demands a clean parse instead.
  check_reference_file(log, in, ALPHA_FILE, parse_alpha, [&](int k, bool) { in.code_read[k] = true; });
  check_reference_file(log, in, PCTBUS_FILE, parse_pctbus, [](int, bool) {});
  check_reference_file(log, in, ACINFO_FILE, parse_acinfo, [&](int k, bool ok) { in.groups_read[k] = ok; });
}

void check_run_string(ProblemLog& log, CheckedInputs& in, std::span<const std::string> args) {
  const std::string file = "run string";
  std::string refused;
  if (!command_run_string(args, in.ref.APTCODE, &in.RUNSTR, &refused)) {
    // The named form that the run refuses: its message without the usage.
    std::string why = refused.substr(0, refused.find('\n'));
    // 9 is the length of the prefix "rwytoll: ".
    if (why.rfind("rwytoll: ", 0) == 0) why.erase(0, 9);
    report_error(log, file, 1, why + ": the run refuses to start");
    return;
  }
  const std::string is = " (the run string is " + quoted(in.RUNSTR) + ")";
  Columns c;
  // On failure range_ok and opens stay false, so neither airports nor outputs are checked. The
  // search for the bad fields reads into locals and leaves the numbers in CheckedInputs alone.
  if (!read_run_string(in.RUNSTR, in.ELAST, in.IAPT1, in.IAPT2, &c).ok()) {
    for (Columns b : bad_fields(in.RUNSTR, [&](std::string_view r, Columns*at) {
           double e;
           int a, z;
           return read_run_string(std::string(r), e, a, z, at).ok();
         }))
      report_error(log, file, 1, not_a_number(in.RUNSTR, b) + is);
    return;
  }
  const std::string range = std::to_string(in.IAPT1) + " to " + std::to_string(in.IAPT2);
  if (range_refused(in.IAPT1, in.IAPT2)) {
    report_error(log, file, 1,
                 "the airport range " + range + " lies outside the airport list 1.." + std::to_string(NAPT) + is);
  } else if (in.IAPT2 < in.IAPT1) {
    const RunStringReading r = run_string_reading(args, in.RUNSTR, true, in.ELAST, in.IAPT1, in.IAPT2, in.ref.APTCODE);
    const std::string meant = r.meant ? "; you may mean " + r.type : "";
    report_warning(log, file, 1, "the airport range " + range + " is empty: the run processes no airport" + is + meant);
  } else {
    // Set whatever the elasticity is: with an elasticity of 0 the airports are still checked,
    // though the run would stop.
    in.range_ok = true;
  }
  if (elasticity_refused(in.ELAST)) report_error(log, file, 1, "the price elasticity (columns 1-2) is 0" + is);
  // An empty range does not clear this flag: such a run processes no airport but still opens its
  // outputs.
  in.opens = !range_refused(in.IAPT1, in.IAPT2) && !elasticity_refused(in.ELAST);
  // A run string that reads otherwise than the arguments look, and does not stop the run.
  const RunStringReading r = run_string_reading(args, in.RUNSTR, true, in.ELAST, in.IAPT1, in.IAPT2, in.ref.APTCODE);
  // An empty range is left out here because its own warning above already carries the suggestion.
  if (r.shown && in.range_ok && in.opens)
    report_warning(log, file, 1,
                   "the arguments read otherwise than they look: " + r.read_as + "; " + r.so + " (" + r.why.front() +
                       "; " + (r.meant ? "you may mean " : "for example ") + r.type + ")" + is);
}
