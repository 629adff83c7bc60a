// The whole of what the numerical routines leave in a context, compared field by field.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "numeric/context.h"

// "" when a and b hold the same error state (level, names, types, codes, user-entry marks,
// actions, pending message, placeholder values), generator and console; else the first field
// that differs.
inline std::string context_difference(const NumContext& a, const NumContext& b) {
  const ErrorState &x = a.err, &y = b.err;
  if (x.level != y.level) return "level " + std::to_string(x.level) + " against " + std::to_string(y.level);
  for (std::size_t i = 0; i < x.type.size(); ++i) {
    const std::string at = " at level " + std::to_string(i);
    if (i < x.name.size() && x.name[i] != y.name[i]) return "name" + at;
    if (x.type[i] != y.type[i]) return "type" + at;
    if (x.code[i] != y.code[i]) return "code" + at;
    if (x.user[i] != y.user[i]) return "user-entry mark" + at;
  }
  if (x.prtact != y.prtact || x.stpact != y.stpact) return "actions";
  if (x.pending != y.pending) return "pending message '" + x.pending + "' against '" + y.pending + "'";
  for (int k = 0; k < ErrorState::kPlaceholders; ++k) {
    if (x.ival[k] != y.ival[k] || x.lval[k] != y.lval[k] ||
        std::bit_cast<std::uint64_t>(x.dval[k]) != std::bit_cast<std::uint64_t>(y.dval[k]))
      return "placeholder " + std::to_string(k);
  }
  if (a.rng.state != b.rng.state || a.rng.seeded != b.rng.seeded || a.rng.first_draw != b.rng.first_draw)
    return "generator";
  if (a.console != b.console) return "console:\n" + a.console + "--- against:\n" + b.console;
  return "";
}

// A context with marks that a search must set or clear itself: the generator seeded, and the
// user-entry mark of the search's innermost routine's callees left set by an earlier routine.
inline NumContext used_context() {
  NumContext ctx;
  SETSEED(ctx, 4711);
  E1PSH(ctx, "EARLIER");
  E1PSH(ctx, "INNER");
  E1PSH(ctx, "INNERMOST");
  E1USR(ctx, "ON");
  E1POP(ctx, "INNERMOST");
  E1POP(ctx, "INNER");
  E1POP(ctx, "EARLIER");
  return ctx;
}
