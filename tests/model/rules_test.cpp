// The size classes of the cost model and the sizes outside them, which rwytoll-check reports: the
// two must agree at the ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/rules.h"

namespace {

TEST(Rules, SizeClassesAndTheSizesOutsideThem) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double s;
    int cls;
    bool outside;
  };
  const Case cases[] = {
      {0, 0, false},   {99.99, 0, false}, {100, 1, false}, {250, 2, false}, {std::nextafter(500.0, 0.0), 4, false},
      {500, 4, true},  {554, 4, true},    {inf, 4, true},  {-0.5, 0, true}, {-99.99, 0, true},
      {-100, 0, true}, {-1e9, 0, true},   {-inf, 0, true}, {nan, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(size_class(c.s), c.cls) << c.s;
    EXPECT_EQ(size_outside_classes(c.s), c.outside) << c.s;
    // Inside the classes a size is in the class of its own hundreds.
    if (!c.outside && !std::isnan(c.s)) {
      EXPECT_EQ(size_class(c.s), static_cast<int>(c.s / 100)) << c.s;
    }
  }
}

}  // namespace
