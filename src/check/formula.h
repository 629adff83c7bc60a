// Codes that a spreadsheet would read as a formula when it opens the CSV files of the results.
#pragma once

#include <string_view>

#include "check/inputs.h"

// Whether `code` begins with a character that makes a spreadsheet read a cell as a formula or
// command: '=', '+', '-', '@', a tab or a carriage return.
bool reads_as_formula(std::string_view code);

// Warn when the code of airport k begins so: the CSV files of rwytoll-export and rwytoll-report
// keep the code's bytes, and a spreadsheet that opens them may compute or run what follows.
void check_formula_code(ProblemLog& log, const CheckedInputs& in, int k);
