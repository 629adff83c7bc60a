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

// The override's value as the search takes it: a named combination that runs here silently, no
// value or an empty one silently as the fastest, and any other value as the fastest with a notice
// that names the value (control bytes shown as \xhh), the forms that run here and the one taken.
TEST(SearchForms, AValueNotTakenIsSaidWithTheFormsThatRunHere) {
  const SearchForms fastest = fastest_search_forms();
  std::string here;
  for (const NamedSearchForms& n : named_search_forms()) {
    if (forms_run_here(n.forms)) here += std::string(here.empty() ? "" : ", ") + n.name;
  }
  const std::string tail = "; the forms that run here: " + here + "; the search goes on in " +
                           search_forms_name(fastest) + " (the output is the same in every form)\n";
  std::string notice = "left over";
  EXPECT_EQ(search_forms_for(nullptr, &notice), fastest);
  EXPECT_EQ(notice, "");
  EXPECT_EQ(search_forms_for("", &notice), fastest);
  EXPECT_EQ(notice, "");
  for (const NamedSearchForms& n : named_search_forms()) {
    SCOPED_TRACE(n.name);
    const bool runs = forms_run_here(n.forms);
    EXPECT_EQ(search_forms_for(n.name, &notice), runs ? n.forms : fastest);
    EXPECT_EQ(notice, runs ? ""
                           : "rwytoll: notice: RWYTOLL_SEARCH_FORMS='" + std::string(n.name) +
                                 "' needs instructions this processor lacks" + tail);
  }
  const struct {
    const char* value;
    const char* shown;
  } unknown[] = {
      {"AVX512", "AVX512"},
      {"avx512 ", "avx512 "},
      {"avx,portable", "avx,portable"},
      {"fast\x1b[2J\x7f", "fast\\x1b[2J\\x7f"},
  };
  for (const auto& u : unknown) {
    SCOPED_TRACE(u.shown);
    EXPECT_EQ(search_forms_for(u.value, &notice), fastest);
    EXPECT_EQ(notice, "rwytoll: notice: RWYTOLL_SEARCH_FORMS='" + std::string(u.shown) +
                          "' names no form of the search" + tail);
  }
}

}  // namespace
