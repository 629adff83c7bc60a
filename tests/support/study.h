// Test support: a small study, the runs of one sample data set at three elasticities in one folder.
#pragma once

#include <string>

// In folder `dir`: sample data of seed 1 for airports 1 to 3 with 50 periods of traffic each, and
// the runs "5   1  3" (elasticity -0.5, files "opt5 c.tmp" and "opt5 c.tmpp"), "15 1 3" and
// "20 1 3". Failures are test failures (check with ASSERT_NO_FATAL_FAILURE).
void make_study(const std::string& dir);
