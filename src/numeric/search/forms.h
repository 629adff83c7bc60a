// Which forms of the same arithmetic the bounded search runs: chosen in one place from the
// processor, settable by a test. Every form gives the same bits.
#pragma once

#include <string>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
// The compiler builds the forms for AVX and AVX-512F (each routine compiled for its extension).
#define RWYTOLL_X86_FORMS 1
#endif

// The search's forms. Each field names one choice; forms_run_here() says which combinations this
// processor can execute. The portable combinations (no field that needs AVX or AVX-512F) run
// everywhere.
struct SearchForms {
  // Columns of the complex padded to whole eight-double registers (heights 8, 16, 24) for up to
  // 24 moving variables, rather than to an even height. Needs nothing of the processor.
  bool eight_high = false;
  // The centroid's sums in registers of two doubles (SSE2), four (AVX) or, for heights 8, 16 and
  // 24, eight (AVX-512F).
  enum Centroid { kPairs, kQuads, kOcts };
  Centroid centroid = kPairs;
  // The ordered values' update in 512-bit registers without a branch on the new place (AVX-512F).
  bool wide_order = false;
  // The pair's loop with the moves for exactly the heights 8, 16 and 24 in AVX-512 registers, the
  // eight-double centroid and the wide update inlined into one function compiled for AVX-512F,
  // for 48 vertices of those heights (elsewhere the moves are loops over the height).
  bool inlined_pair = false;

  bool operator==(const SearchForms&) const = default;
};

// A named combination of forms, for tests, benchmarks and the RWYTOLL_SEARCH_FORMS override.
struct NamedSearchForms {
  const char* name;
  SearchForms forms;
};

// Every named combination: "portable", "portable-eight" (the eight-high layout with the portable
// routines), "avx", "avx512-routines" (the AVX-512F centroid and order called through the
// complex's routines) and "avx512" (the program's form on AVX-512F).
const std::vector<NamedSearchForms>& named_search_forms();
// Whether this processor executes every routine that `f` names.
bool forms_run_here(const SearchForms& f);
// The fastest named combination this processor executes.
SearchForms fastest_search_forms();
// What a new numerical context uses: the combination named by the environment's
// RWYTOLL_SEARCH_FORMS when it is one of named_search_forms() and runs here, else
// fastest_search_forms(). The override is a maintainer's (the golden test runs every form
// through it); no output depends on it.
SearchForms search_forms_here();
// The name of f among named_search_forms(), or "unnamed".
std::string search_forms_name(const SearchForms& f);
