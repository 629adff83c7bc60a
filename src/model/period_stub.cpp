// Stand-in for the pricing model until it exists: prices nothing and writes nothing.
#include "model/period.h"

void airport_start(const RunTables&, int, AirportState&) {}

IoStatus period_with_traffic(const RunTables&, int, const PeriodRecord&, double, double, AirportState&) {
  return {};
}

IoStatus airport_end(const RunTables&, int, AirportState&) { return {}; }
