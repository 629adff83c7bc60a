// Exact reuse of an airport's repeated periods: a period whose model inputs are bit for bit those
// of an earlier period of the same airport and run takes that period's computed result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

#include "model/period.h"

// What a period's result is a function of, bit for bit, besides what is fixed for the airport and
// the run: its 24 counts as read, the capacity and the elasticity it was handed (the same for every
// period of an airport, kept in the key so that a key never spans two of them). The stamps are not
// part of it: they are only echoed, and the applying side writes each period's own.
struct ReuseKey {
  std::array<std::uint64_t, NCAT + 2> bits{};
  bool operator==(const ReuseKey&) const = default;
};

// The key of the period `in` (its airport is the store's).
ReuseKey reuse_key(const PeriodInputs& in);

struct ReuseKeyHash {
  std::size_t operator()(const ReuseKey& k) const;
};

// Most results one airport keeps: one per distinct period, and an airport has at most this many
// periods. At about 2 KB a result that is about 70 MB at the very worst (the most distinct periods
// of any airport of the run).
inline constexpr std::size_t kReuseMax = NPERIOD;

// The results of one airport's distinct periods, owned by the reading stage of the period loop,
// which alone adds to it and looks in it. A result's address stays the same while the airport
// lasts, so the computing and applying stages may hold it while the reading stage adds others.
// The results' memory is kept from one airport to the next (the first `used` are the airport's),
// so that the run does not hand it back to the system and fault it in again at every airport.
struct PeriodStore {
  std::deque<PeriodResult> results;
  std::size_t used = 0;
  std::unordered_map<ReuseKey, PeriodResult*, ReuseKeyHash> index;
  std::int64_t reused = 0;  // periods of the airport that took an earlier period's result
};

// Empty *s for the next airport (keeping its memory).
void clear_store(PeriodStore& s);

// The earlier result that the period `in` takes, or nullptr when it is the first of its kind (then
// *fresh is where it is to be computed, or nullptr when the store is full and it is computed on its
// own). The returned result may not be computed yet: it is applied only after the earlier period.
const PeriodResult* reuse_or_keep(PeriodStore& s, const PeriodInputs& in, PeriodResult** fresh);

// Whether reuse is on, from RWYTOLL_REUSE (`setting`, nullptr when not set): on when unset, empty
// or "1", off for "0". Returns the one-line refusal, ending in '\n', for any other value.
std::string reuse_setting(const char* setting, bool* on);
