/*
 * Warns of airport codes that a spreadsheet would take for a formula, judging by the first
 * character alone; an empty code passes.
 */
#include "check/formula.h"

#include <string>

#include "input/reference.h"

bool reads_as_formula(std::string_view code) {
  if (code.empty()) return false;
  switch (code.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r': return true;
    default: return false;
  }
}

void check_formula_code(ProblemLog& log, const CheckedInputs& in, int k) {
  const std::string& code = in.ref.APTCODE[k];
  if (!reads_as_formula(code)) return;
  // k serves as the record number too, since record k of the file holds the code of airport k.
  report_warning(log, ALPHA_FILE, k,
                 "airport " + std::to_string(k) + " has the code " + quoted(code) +
                     ", which a spreadsheet reads as a formula: the CSV files of the results keep its bytes as they "
                     "are, so open them as text or check the cells before trusting them");
}
