// The one place the search's forms are chosen: the processor's fastest, or the override the golden
// test runs every form through.
#include "numeric/search/forms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "numeric/context.h"

namespace {

// RWYTOLL_SEARCH_FORMS set to `value` (unset for nullptr) while it lives.
struct FormsVariable {
  explicit FormsVariable(const char* value) {
    if (const char* was = std::getenv("RWYTOLL_SEARCH_FORMS")) old = was, had = true;
    if (value) {
      setenv("RWYTOLL_SEARCH_FORMS", value, 1);
    } else {
      unsetenv("RWYTOLL_SEARCH_FORMS");
    }
  }
  ~FormsVariable() {
    if (had) {
      setenv("RWYTOLL_SEARCH_FORMS", old.c_str(), 1);
    } else {
      unsetenv("RWYTOLL_SEARCH_FORMS");
    }
  }
  std::string old;
  bool had = false;
};

TEST(SearchForms, ANewContextTakesTheFastestFormsOrTheOverride) {
  const SearchForms fastest = fastest_search_forms();
  EXPECT_TRUE(forms_run_here(fastest));
  for (const NamedSearchForms& n : named_search_forms()) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(search_forms_name(n.forms), n.name);
    FormsVariable v(n.name);
    // Each named form that runs here is the one a context takes; the others leave the fastest.
    EXPECT_EQ(NumContext{}.forms, forms_run_here(n.forms) ? n.forms : fastest);
  }
  EXPECT_TRUE(forms_run_here(named_search_forms()[0].forms)) << "the portable forms run everywhere";
  EXPECT_TRUE(forms_run_here(named_search_forms()[1].forms));
  for (const char* other : {"", "AVX512", "avx512 ", "fastest"}) {
    FormsVariable v(other);
    EXPECT_EQ(NumContext{}.forms, fastest) << "'" << other << "'";
  }
  FormsVariable unset(nullptr);
  EXPECT_EQ(NumContext{}.forms, fastest);
}

}  // namespace
