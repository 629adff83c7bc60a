// What the pricing model takes of an airport: its reference data and the built-in coefficients.
#pragma once

#include "input/run_tables.h"
#include "model/period.h"

// Copy what a period needs of airport IAPT of `run` into *ap.
void airport_inputs(const RunTables& run, int IAPT, AirportInputs& ap);
