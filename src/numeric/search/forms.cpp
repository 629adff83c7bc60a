#include "numeric/search/forms.h"

#include <atomic>
#include <cstdio>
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
      {"avx512", F{.eight_high = true, .centroid = F::kQuads, .inlined_pair = true}},
  };
  return all;
}

bool forms_run_here(const SearchForms& f) {
  if (f.inlined_pair && !has_avx512f()) return false;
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

SearchForms search_forms_for(const char* want, std::string* notice) {
  notice->clear();
  const SearchForms fastest = fastest_search_forms();
  if (want == nullptr || *want == '\0') return fastest;
  const NamedSearchForms* named = nullptr;
  std::string here;
  for (const NamedSearchForms& n : named_search_forms()) {
    if (std::strcmp(n.name, want) == 0) named = &n;
    if (forms_run_here(n.forms)) here += std::string(here.empty() ? "" : ", ") + n.name;
  }
  if (named != nullptr && forms_run_here(named->forms)) return named->forms;
  // The value as it was given, a control byte as \xhh.
  std::string shown;
  for (const char* p = want; *p != '\0'; ++p) {
    const unsigned char b = static_cast<unsigned char>(*p);
    if (b < 0x20 || b == 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      shown += hex;
    } else {
      shown += *p;
    }
  }
  *notice = "rwytoll: notice: RWYTOLL_SEARCH_FORMS='" + shown + "' " +
            (named != nullptr ? "needs instructions this processor lacks" : "names no form of the search") +
            "; the forms that run here: " + here + "; the search goes on in " + search_forms_name(fastest) +
            " (the output is the same in every form)\n";
  return fastest;
}

SearchForms search_forms_here() {
  std::string notice;
  const SearchForms f = search_forms_for(std::getenv("RWYTOLL_SEARCH_FORMS"), &notice);
  // Said once however many contexts the process makes.
  static std::atomic<bool> told{false};
  if (!notice.empty() && !told.exchange(true)) std::fputs(notice.c_str(), stderr);
  return f;
}

std::string search_forms_name(const SearchForms& f) {
  for (const NamedSearchForms& n : named_search_forms()) {
    if (n.forms == f) return n.name;
  }
  return "unnamed";
}
