/*
 * Generates the sample data, then runs the program on it three times, stopping at the first
 * failure.
 */
#include "study.h"

#include <gtest/gtest.h>

#include "runs.h"

void make_study(const std::string& dir) {
  ASSERT_NO_FATAL_FAILURE(make_sample(dir, "1-3", 50));
  for (const char* run : {"5   1  3", "15 1 3", "20 1 3"}) {
    ProgramResult r = run_program(rwytoll_path(), {run}, dir);
    ASSERT_EQ(r.status, 0) << run << ": " << r.out << r.err;
  }
}
