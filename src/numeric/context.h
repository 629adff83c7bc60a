// The state one worker's numerical routines share: error state, generator and console sink.
#pragma once

#include <string>

#include "numeric/errors.h"
#include "numeric/random.h"
#include "numeric/search/forms.h"

// Everything the numerical routines of one worker read and write besides their arguments. A
// sequential run owns exactly one; a run that computes periods concurrently owns one per worker.
struct NumContext {
  ErrorState err;
  RandomState rng;
  // Console records written on behalf of this context (messages of the error state, the search
  // diagnostics of the pricing model), each ending in "\r\n". The driver copies them to standard
  // output in period order.
  std::string console;
  // The forms the bounded search runs in (search_forms_here(); a test sets them).
  SearchForms forms = search_forms_here();
};
