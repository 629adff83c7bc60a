// The centroid's routines in pairs of doubles, for every height, and the choice among the forms.
#include <array>
#include <utility>

#include "numeric/search/moves.h"

namespace dbcpol_detail {

namespace {

void none(const Complex&, int, double*) {}  // no coordinate moves

template <int W>
void pairs(const Complex& c, int worst, double* xc) {
  centroid_block<W, Pair>(c, worst, 0, xc);
}

// S > 24 (other callers than the program, whose searches have at most 24): blocks of 24, each
// 12 registers of sums with room for the loads, then the rest two coordinates at a time.
void blocks(const Complex& c, int worst, double* xc) {
  int off = 0;
  for (; c.S - off >= 24; off += 24) centroid_block<24, Pair>(c, worst, off, xc);
  for (; off < c.S; off += 2) centroid_block<2, Pair>(c, worst, off, xc);
}

template <int... I>
constexpr std::array<CentroidSum, sizeof...(I) + 1> pair_forms(std::integer_sequence<int, I...>) {
  return {none, pairs<2 * (I + 1)>...};
}

}  // namespace

CentroidSum centroid_routine(int S, SearchForms::Centroid kind) {
  static constexpr auto forms = pair_forms(std::make_integer_sequence<int, 12>{});
  if (S > 24) return blocks;
  if (S == 0) return none;
#if defined(RWYTOLL_X86_FORMS)
  if (kind == SearchForms::kOcts && exact_height(S)) return centroid_octs(S);
  if (kind != SearchForms::kPairs) return centroid_quads(S);
#else
  (void)kind;
#endif
  return forms[S / 2];
}

}  // namespace dbcpol_detail
