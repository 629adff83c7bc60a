// Everything a run reads before its first airport: the input tables and the run string's values.
#pragma once

#include <string>

#include "input/capacity.h"
#include "input/reference.h"

// Filled by the run driver before the airport loop and read-only afterwards. The built-in
// coefficient tables are constants (input/builtin.h). About 1.4 MB: keep it on the heap.
struct RunTables {
  CapacityTable cap;         // the code index
  ReferenceTables ref;       // the 74 airports
  std::string RUNSTR;        // the 8-character run string
  double ELAST = 0;          // price elasticity, negated: the argument '15' gives -1.5
  int IAPT1 = 0, IAPT2 = 0;  // first and last airport position of the run
};
