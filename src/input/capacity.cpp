/*
 * Keeps airport capacities in a flat array addressed by reading a three-character code as a
 * base-43 number. Loading and lookup both go through code_slot, so they agree on the position, and
 * a code without one is ignored by the first and has capacity 0 in the second.
 */
#include "input/capacity.h"

#include <string>

#include "records/channels.h"

int code_slot(std::string_view code) {
  if (code.size() != 3) return -1;
  int slot = 0;
  for (char c : code) {
    if (c < '0' || c > 'Z') return -1;
    // The character '0' counts as zero, so "00A" gives 17 and "010" gives 43.
    slot = slot * CapacityTable::SPAN + (c - '0');
  }
  return slot;
}

std::int32_t capacity_of(const CapacityTable& t, std::string_view code) {
  int slot = code_slot(code);
  return slot < 0 ? 0 : t.RWYCAP[static_cast<std::size_t>(slot)];
}

bool read_capacity_record(std::string_view record, CapacityTable& t, std::string& RWCODE, Columns* bad) {
  static const Layout kCapacityRecord = make_layout("(A3,5X,I5)");
  int cap = 0;
  if (!read_fields(record, kCapacityRecord, {RWCODE, cap}, bad)) return false;
  int slot = code_slot(RWCODE);
  // Reached only after both fields have been read, so a bad capacity leaves the table as it was.
  if (slot >= 0) t.RWYCAP[static_cast<std::size_t>(slot)] = cap;
  return true;
}

IoStatus load_capacity(CapacityTable& t) {
  IoStatus st = open_channel(INPUT_UNIT, CAPACITY_FILE, FileStatus::old, Access::read);
  if (!st.ok()) return st;
  std::string RWCODE;
  for (int n = 0; n < CAPACITY_RECORDS_MAX; ++n) {
    std::string_view record;
    st = next_record(INPUT_UNIT, &record);
    if (st.code == IoCode::end_of_file) break;
    if (!st.ok()) return st;
    if (!read_capacity_record(record, t, RWCODE))
      return IoStatus::failure(IoCode::conversion_error, INPUT_UNIT, channel_file(INPUT_UNIT));
  }
  return close_channel(INPUT_UNIT);
}
