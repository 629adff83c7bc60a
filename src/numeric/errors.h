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

// One per NumContext, so one per worker that computes periods. Every member has its set-up
// value as a default member initialiser, so a new context is ready without a first-use step.
struct ErrorState {
  // Levels of the routine stack; level 1 is the calling program "USER".
  static constexpr int kMaxLevels = 50;
  // Numbered placeholder values per kind, numbers 0 to 9.
  static constexpr int kPlaceholders = 10;
  // Longest pending message kept.
  static constexpr std::size_t kMaxMessage = 1024;

  // Current level, the top of the stack (1..kMaxLevels).
  int level = 1;
  // Routine name per level (at most 32 characters, stored without the blank padding).
  std::array<std::string, kMaxLevels + 1> name = {"", "USER"};
  // Error type and code per level, 1..kMaxLevels + 1: 0 none, -1 never set.
  std::array<int, kMaxLevels + 2> type = initial_marks();
  std::array<int, kMaxLevels + 2> code = initial_marks();
  // Whether the routine at a level was called by the program or by a routine it supplied.
  std::array<bool, kMaxLevels + 2> user = initial_user();
  // Print and stop actions per error type 1..7 (index 0 unused).
  std::array<int, 8> prtact = kDefaultPrint;
  std::array<int, 8> stpact = kDefaultStop;
  // The pending message, already prefixed and substituted; empty means nothing to print.
  std::string pending;
  // Placeholder values stored by E1STI, E1STD and E1STL.
  std::array<int, kPlaceholders> ival{};
  std::array<double, kPlaceholders> dval{};
  std::array<std::string, kPlaceholders> lval{};

  static constexpr std::array<int, 8> kDefaultPrint = {0, 0, 0, 1, 1, 1, 1, 1};
  static constexpr std::array<int, 8> kDefaultStop = {0, 0, 0, 0, 1, 1, 0, 1};

  static constexpr std::array<int, kMaxLevels + 2> initial_marks() {
    std::array<int, kMaxLevels + 2> a{};
    for (int i = 2; i < kMaxLevels + 2; ++i) a[i] = -1;
    return a;
  }
  static constexpr std::array<bool, kMaxLevels + 2> initial_user() {
    std::array<bool, kMaxLevels + 2> a{};
    a[2] = true;
    return a;
  }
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

// What E1USR("ON") and E1USR("OFF") do, inline for loops that call a supplied routine millions of
// times: set or clear the user-entry flag of the level above the current one.
inline void E1USR_ON(ErrorState& e) { e.user[e.level + 1] = true; }
inline void E1USR_OFF(ErrorState& e) { e.user[e.level + 1] = false; }
