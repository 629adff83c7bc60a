/*
 * Keeps a single table of named form combinations and chooses from it by what the processor
 * supports. The automatic choice walks the whole table and the last entry that runs wins, so the
 * order of the entries decides the default. The environment override picks an entry by name but
 * must pass the same processor check; an unknown or unsupported name falls through to the
 * automatic choice.
 */
#include "numeric/search/forms.h"

#include <cstdlib>
#include <cstring>

namespace {

bool has_avx() {
#if defined(__x86_64__) && defined(__GNUC__)
  return __builtin_cpu_supports("avx");
#else
  return false;
#endif
}

bool has_avx512f() {
#if defined(__x86_64__) && defined(__GNUC__)
  // popcnt is tested too because the wide order's update is compiled for both extensions.
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

}  // namespace

const std::vector<NamedSearchForms>& named_search_forms() {
  using F = SearchForms;
  static const std::vector<NamedSearchForms> all = {
      {"portable", F{}},
      {"portable-eight", F{.eight_high = true}},
      {"avx", F{.centroid = F::kQuads}},
      {"avx512-routines", F{.eight_high = true, .centroid = F::kOcts, .wide_order = true}},
      {"avx512", F{.eight_high = true, .centroid = F::kOcts, .wide_order = true, .inlined_pair = true}},
  };
  return all;
}

bool forms_run_here(const SearchForms& f) {
  const bool avx512 = f.centroid == SearchForms::kOcts || f.wide_order || f.inlined_pair;
  if (avx512 && !has_avx512f()) return false;
  if (f.centroid == SearchForms::kQuads && !has_avx()) return false;
#if !(defined(__x86_64__) && defined(__GNUC__))
  if (f.centroid != SearchForms::kPairs) return false;
#endif
  return true;
}

SearchForms fastest_search_forms() {
  SearchForms best{};
  for (const NamedSearchForms& n : named_search_forms()) {
    if (forms_run_here(n.forms)) best = n.forms;  // listed from the slowest to the fastest
  }
  return best;
}

SearchForms search_forms_here() {
  if (const char* want = std::getenv("RWYTOLL_SEARCH_FORMS")) {
    for (const NamedSearchForms& n : named_search_forms()) {
      if (std::strcmp(n.name, want) == 0 && forms_run_here(n.forms)) return n.forms;
    }
  }
  return fastest_search_forms();
}

std::string search_forms_name(const SearchForms& f) {
  for (const NamedSearchForms& n : named_search_forms()) {
    // The match is on every field, so a combination with wide_order alone set is "unnamed".
    if (n.forms == f) return n.name;
  }
  return "unnamed";
}
