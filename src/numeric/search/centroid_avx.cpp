// The centroid's routines in four-double registers, compiled for AVX (the rest of the program
// stays baseline x86-64).
#include <array>
#include <utility>

#include "numeric/search/moves.h"

#if defined(RWYTOLL_X86_FORMS)
namespace dbcpol_detail {

namespace {

template <int W>
__attribute__((target("avx"))) void quads(const Complex& c, int worst, double* xc) {
  centroid_block<W, Quad>(c, worst, 0, xc);
}

template <int... I>
constexpr std::array<CentroidSum, sizeof...(I)> quad_forms(std::integer_sequence<int, I...>) {
  return {quads<2 * (I + 1)>...};
}

}  // namespace

CentroidSum centroid_quads(int S) {
  static constexpr auto forms = quad_forms(std::make_integer_sequence<int, 12>{});
  return forms[S / 2 - 1];
}

}  // namespace dbcpol_detail
#endif
