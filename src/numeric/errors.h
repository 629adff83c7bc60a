// Error state of the numerical routines: the routine stack, posted errors, print and stop actions.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct NumContext;

// Thrown by the error state after it has written a stopping message to the console sink. The
// computation of the period unwinds to its caller, which ends the run with a failure status once
// everything written before has been flushed. It never crosses a C library boundary: no routine
// that can stop runs inside a callback of the solver library.
struct NumericStop {};

// Process-wide in the original design, here owned by a NumContext. Set up on first use.
struct ErrorState {
  // Filled in by the implementation of numeric/errors.cpp.
};

// Enter routine `name`: push a level on the routine stack.
void E1PSH(NumContext& ctx, std::string_view name);
// Leave routine `name`: hand its error down to the caller, print and stop as the actions say.
void E1POP(NumContext& ctx, std::string_view name);
// Post an error of `type` and `code` with message `text` at the current level.
void E1MES(NumContext& ctx, int type, int code, std::string_view text);
// Store placeholder value `k` for the next message: integer, double, text.
void E1STI(NumContext& ctx, int k, int value);
void E1STD(NumContext& ctx, int k, double value);
void E1STL(NumContext& ctx, int k, std::string_view value);
// Mark the calls that follow as made from a routine the program supplied ("ON") or not ("OFF").
void E1USR(NumContext& ctx, std::string_view onoff);
// Set the print and stop actions of error type IERSVR (0: all types).
void ERSET(NumContext& ctx, int& IERSVR, int& IPACT, int& ISACT);
// Error code of the current level (IOPT 0) or of the routine just returned from (IOPT 1).
int N1RCD(NumContext& ctx, int IOPT);
// Error type of the current level (IOPT 0) or of the routine just returned from (IOPT 1).
int N1RTY(NumContext& ctx, int IOPT);
