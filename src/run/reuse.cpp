/*
 * Finds periods whose inputs repeat and hands back the earlier result. The inputs become a key of
 * raw bits; a miss reserves a slot for the caller to compute into, and a later equal key gets that
 * same slot. Clearing the store forgets the keys but keeps the slots, so pointers from the
 * previous airport must no longer be in use.
 */
#include "run/reuse.h"

#include <bit>
#include <cstring>

#include "records/status.h"

// Bits are compared, not values: 0.0 and -0.0 make different keys.
ReuseKey reuse_key(const PeriodInputs& in) {
  ReuseKey k;
  for (int c = 0; c < NCAT; ++c) k.bits[static_cast<std::size_t>(c)] = std::bit_cast<std::uint64_t>(in.rec.TRAF[c]);
  k.bits[NCAT] = std::bit_cast<std::uint64_t>(in.CAPAC);
  k.bits[NCAT + 1] = std::bit_cast<std::uint64_t>(in.ELAST);
  return k;
}

std::size_t ReuseKeyHash::operator()(const ReuseKey& k) const {
  std::uint64_t h = 0x9e3779b97f4a7c15u;
  for (std::uint64_t b : k.bits) {
    h ^= b + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdu;
  }
  return static_cast<std::size_t>(h ^ (h >> 33));
}

void clear_store(PeriodStore& s) {
  s.index.clear();
  s.used = 0;
  s.reused = 0;
}

const PeriodResult* reuse_or_keep(PeriodStore& s, const PeriodInputs& in, PeriodResult** fresh) {
  *fresh = nullptr;
  const ReuseKey k = reuse_key(in);
  auto it = s.index.find(k);
  if (it != s.index.end()) {
    ++s.reused;
    return it->second;
  }
  if (s.used >= kReuseMax) return nullptr;
  PeriodResult* r = nullptr;
  if (s.used < s.results.size()) {
    r = &s.results[s.used];
    *r = PeriodResult{};
  } else {
    // Growing a deque at its end leaves its elements in place, so the pointers in the index stay
    // valid.
    r = &s.results.emplace_back();
  }
  ++s.used;
  s.index.emplace(k, r);
  *fresh = r;
  return nullptr;
}

std::string reuse_setting(const char* setting, bool* on) {
  *on = true;
  if (setting == nullptr || std::strcmp(setting, "") == 0 || std::strcmp(setting, "1") == 0) return {};
  if (std::strcmp(setting, "0") == 0) {
    *on = false;
    return {};
  }
  return "RWYTOLL_REUSE must be 0 (every period computed) or 1 (a repeated period takes its earlier result; unset "
         "for 1), not '" +
         escaped(setting) + "'\n";
}
