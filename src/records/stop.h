// The end of a run that failed: the channels written out and the diagnostic on standard error.
#pragma once

#include "records/status.h"

// End the run because of `st`: write every open output channel out (the console included), put the
// diagnostic on standard error, and exit with status 1. Only the run's top level calls this; every
// routine below it returns its IoStatus instead.
[[noreturn]] void stop_run(const IoStatus& st);
