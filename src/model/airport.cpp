/*
 * Gathers one airport's reference row and the shared coefficient tables for the period
 * computation.
 */
#include "model/airport.h"

#include "input/builtin.h"

// IAPT indexes the tables directly, so it must be a position in 1..74.
void airport_inputs(const RunTables& run, int IAPT, AirportInputs& ap) {
  const ReferenceTables& ref = run.ref;
  for (int i = 0; i < 3; ++i) ap.code[i] = ref.APTCODE[IAPT][i];
  ap.ALFAPT = ref.ALPHA[IAPT];
  ap.PCTBUS = ref.PCTBUS[IAPT];
  ap.ACINF1 = ref.ACINF1[IAPT];
  ap.ACINF2 = ref.ACINF2[IAPT];
  ap.ACINF3 = ref.ACINF3[IAPT];
  ap.ACINF4 = ref.ACINF4[IAPT];
  ap.CATADD = CATADD;
  ap.CATEXP = CATEXP;
  ap.SIZFAC = SIZFAC;
}
