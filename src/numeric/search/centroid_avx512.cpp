// The centroid's routines in eight-double registers and the order's update for 48 vertices,
// compiled for AVX-512F.
#include "numeric/search/moves.h"
#include "numeric/search/order.h"

#if defined(RWYTOLL_X86_FORMS)
namespace dbcpol_detail {

namespace {

template <int W>
__attribute__((target("avx512f"))) void octs(const Complex& c, int worst, double* xc) {
  centroid_block<W, Oct>(c, worst, 0, xc);
}

}  // namespace

CentroidSum centroid_octs(int S) {
  static constexpr CentroidSum forms[] = {octs<8>, octs<16>, octs<24>};
  return forms[S / 8 - 1];
}

__attribute__((target("avx512f,popcnt"))) void replace_worst_48(double* sv, int* ord, double f) {
  replace_worst_whole<6>(sv, ord, f);
}

}  // namespace dbcpol_detail
#endif
