// The findings a page opens with: what the files say, in words and figures, and what a reader
// must know before trusting them (several runs in one file, a run that selected no airport).
#pragma once

#include <string>
#include <vector>

#include "report/page.h"

// The warnings about the files of `run` as list items (<li>...</li>), empty when there are none:
// codes the summary file holds more than once (which ones, that the last line of each counts, and
// that a study belongs in a folder of its own), run log lines whose range selects no airport, a
// summary file without lines, values left out of the totals (too wide, NaN or infinite).
// `which` names the run in the text ("" on its own page).
std::string run_warnings(const RunData& run, const std::string& which);

// The findings section of a run's page: warnings, then the totals of the gains and revenues, the
// traffic and delay at the first optimum, and the airports with the largest gains.
std::string run_findings(const RunData& run);

// The findings section of the comparison page: warnings of every run and of runs that hold
// different airports, how the totals move across the elasticities, whether the second optimum's
// gain exceeds the first's, and the airports with the largest mean first-optimum gains (`top`,
// codes with their mean, largest first).
std::string study_findings(const std::vector<ComparedRun>& runs,
                           const std::vector<std::pair<std::string, double>>& top);

// A figure in running text: thousands separated by commas, `decimals` places ("1,234.50").
std::string text_number(double v, int decimals);
