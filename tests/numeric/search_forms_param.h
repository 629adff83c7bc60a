// Every named combination of the search's forms as a test parameter: a test runs for each one
// this processor executes and skips, by name, the ones it cannot.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "numeric/search/forms.h"

// The parameter's name in the test's name ("avx512-routines" as avx512_routines).
inline std::string forms_test_name(const ::testing::TestParamInfo<NamedSearchForms>& info) {
  std::string s = info.param.name;
  for (char& ch : s) {
    if (ch == '-') ch = '_';
  }
  return s;
}

// A parameter prints as its name.
inline void PrintTo(const NamedSearchForms& f, std::ostream* os) { *os << f.name; }

// Skip the running test when this processor does not execute `f`.
#define SKIP_UNLESS_FORMS_RUN_HERE(f)                                                          \
  do {                                                                                         \
    if (!forms_run_here((f).forms))                                                            \
      GTEST_SKIP() << "search forms " << (f).name << ": this processor lacks their extension"; \
  } while (0)

#define INSTANTIATE_FOR_EVERY_SEARCH_FORM(suite) \
  INSTANTIATE_TEST_SUITE_P(Forms, suite, ::testing::ValuesIn(named_search_forms()), forms_test_name)
