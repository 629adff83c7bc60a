/*
 * Drives the error stack through whole call sequences and compares the console text, the codes
 * read back and the stops thrown. A test pushes routine names with E1PSH, raises messages with
 * E1MES and leaves with E1POP. Depending on the message's type and the level it was raised at,
 * text appears at the raise, at a pop or not at all, so the order of calls is itself under test.
 * Each test builds its own NumContext, which holds the stack, the actions and the console string,
 * so nothing carries over between tests. Expected lines are exact, trailing blanks included.
 */
#include "numeric/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numeric/context.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The console sink split into its lines; every line must end in "\r\n".
std::vector<std::string> console_lines(const NumContext& ctx) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  // pos is the start of the next unread line. A message opens with a bare "\r\n", which gives an
  // empty first element; that is why the expected lists start with "".
  while (pos < ctx.console.size()) {
    std::size_t end = ctx.console.find("\r\n", pos);
    EXPECT_NE(end, std::string::npos) << "unterminated line in the console sink";
    // Going on would be wrong after the reported failure: npos + 2 wraps to 1, so the loop would
    // read again from the second character and might not end.
    if (end == std::string::npos) break;
    out.push_back(ctx.console.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

// Lets the tests pass literals and expressions; ERSET itself is handed named ints.
void erset(NumContext& ctx, int sev, int pact, int sact) { ERSET(ctx, sev, pact, sact); }

// Comes between the message and the rows of a traceback. Tests append one row per level, innermost
// routine first, down to USER.
const std::vector<std::string> kTracebackHead = {
    "     Here is a traceback of subprogram calls in reverse order:",
    "     Routine name                    Error type  Error code",
    "     ------------                    ----------  ----------",
};

TEST(ErrorState, EvaluationLimitWarningPrintsWhenItReachesTheProgramsLevel) {
  NumContext ctx;
  E1PSH(ctx, "DBCPOL");
  E1PSH(ctx, "DB2POL");
  E1PSH(ctx, "DB4POL");
  // Type 3 is WARNING and the code is 1. USER is level 1, so DBCPOL, DB2POL and DB4POL are levels
  // 2, 3 and 4, and the message has to pass two pops before DBCPOL's own pop prints it.
  E1MES(ctx, 3, 1, "Maximum number of function evaluations exceeded.");
  E1POP(ctx, "DB4POL");
  E1POP(ctx, "DB2POL");
  EXPECT_THAT(ctx.console, IsEmpty()) << "internal levels hand a WARNING down silently";
  E1POP(ctx, "DBCPOL");
  EXPECT_THAT(console_lines(ctx),
              ElementsAre("", " *** WARNING  ERROR 1 from DBCPOL.  Maximum number of function evaluations",
                          " ***          exceeded."));
  EXPECT_EQ(N1RCD(ctx, 1), 1);
  EXPECT_EQ(N1RTY(ctx, 1), 3);
  EXPECT_EQ(N1RCD(ctx, 0), 1) << "handed down to the program's level too";
  // Three pushes and three pops leave the stack at USER's level.
  EXPECT_EQ(ctx.err.level, 1);
}

TEST(ErrorState, TerminalErrorPrintsAtOnceWithTracebackAndStopsOnReturn) {
  NumContext ctx;
  E1PSH(ctx, "DBCPOL");
  E1PSH(ctx, "DB2POL");
  // Fills integer slot 1, which %(I1) in the text refers to. It has to come before E1MES, because
  // a terminal message is put together and printed in that call. The suffix "th" is fixed text,
  // hence "3th".
  E1STI(ctx, 1, 3);
  E1MES(ctx, 5, 4, "The bounds on the %(I1)th variable are inconsistent.");
  std::vector<std::string> want = {
      "",
      " *** TERMINAL ERROR 4 from DB2POL.  The bounds on the 3th variable are",
      " ***          inconsistent.",
  };
  // A traceback follows because the error is raised at level 3, inside a routine that the program
  // did not call itself. Messages raised at level 2 in the other tests have none.
  want.insert(want.end(), kTracebackHead.begin(), kTracebackHead.end());
  want.push_back("     DB2POL                               5           4    (Called internally)");
  want.push_back("     DBCPOL                               0           0");
  want.push_back("     USER                                 0           0");
  EXPECT_EQ(console_lines(ctx), want);
  // Printing happened at the raise, but the stop waits for the pop, so a routine can report
  // several errors before the run ends.
  EXPECT_THROW(E1POP(ctx, "DB2POL"), NumericStop);
  EXPECT_EQ(console_lines(ctx), want) << "the stop adds nothing";
}

TEST(ErrorState, LongMessageCutsAtLastBlankOnEveryLine) {
  NumContext ctx;
  // Type 5 still prints but no longer stops, so the pop below returns and the code can be read
  // afterwards.
  erset(ctx, 5, 1, 0);
  E1PSH(ctx, "DBCPOL");
  E1STI(ctx, 1, 7);
  E1MES(ctx, 5, 3,
        "The value for the type of bounds on the variables, IBTYPE, must be greater than or equal "
        "to zero and less than or equal to three while IBTYPE = %(I1) is given.");
  // The blank after "on the" is dropped where the first line is cut, while the blank after "zero
  // and" stays at the end of the second line.
  EXPECT_THAT(console_lines(ctx),
              ElementsAre("", " *** TERMINAL ERROR 3 from DBCPOL.  The value for the type of bounds on the",
                          " ***          variables, IBTYPE, must be greater than or equal to zero and ",
                          " ***          less than or equal to three while IBTYPE = 7 is given."));
  E1POP(ctx, "DBCPOL");
  EXPECT_EQ(N1RCD(ctx, 1), 3);
}

TEST(ErrorState, LineCutRules) {
  // text goes to E1MES as it stands, and lines is the whole console afterwards, the leading empty
  // line included.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  // A continuation line takes 64 characters of text, so 70 letters without a blank give one full
  // line and one of 6.
  const std::string x70(70, 'x');
  // The last two cases differ by one letter. With 40 letters both blanks after the full stop fit:
  // the cut falls on the second and the first stays at the line's end. With 41 the pair straddles
  // the end, and both are dropped.
  const std::vector<Case> cases = {
      {"fits the first line", "Short message.", {"", " *** WARNING  ERROR 2 from TESTR.  Short message."}},
      {"forced cut keeps the blank after it",
       "First part%/ second part",
       {"", " *** WARNING  ERROR 2 from TESTR.  First part", " ***           second part"}},
      {"forced cut beats the room",
       "A%/B%/C",
       {"", " *** WARNING  ERROR 2 from TESTR.  A", " ***          B", " ***          C"}},
      {"a word longer than the room cuts at the room's end",
       x70,
       {"", " *** WARNING  ERROR 2 from TESTR. ", " ***          " + x70.substr(0, 64),
        " ***          " + x70.substr(64)}},
      {"a double blank leaves a trailing blank",
       std::string(40, 'a') + ".  bbbbbbbbbb",
       {"", " *** WARNING  ERROR 2 from TESTR.  " + std::string(40, 'a') + ". ", " ***          bbbbbbbbbb"}},
      {"a blank pair across the room's end starts no line with a blank",
       std::string(41, 'a') + ".  bbbbbbbbbb",
       {"", " *** WARNING  ERROR 2 from TESTR.  " + std::string(41, 'a') + ".", " ***          bbbbbbbbbb"}},
  };
  for (const Case& c : cases) {
    // A new context for each case keeps the console down to one message.
    NumContext ctx;
    E1PSH(ctx, "TESTR");
    E1MES(ctx, 3, 2, c.text);
    E1POP(ctx, "TESTR");
    EXPECT_EQ(console_lines(ctx), c.lines) << c.what;
  }
}

TEST(ErrorState, NameWithLowerCaseFirstLetterPrintsUpperCase) {
  NumContext ctx;
  // Push and pop use the same spelling; the upper-case first letter is expected just in the
  // printed name.
  E1PSH(ctx, "dN2QNF");
  E1MES(ctx, 4, 3, "No progress.");
  EXPECT_THROW(E1POP(ctx, "dN2QNF"), NumericStop) << "FATAL stops by default";
  EXPECT_THAT(console_lines(ctx), ElementsAre("", " *** FATAL    ERROR 3 from DN2QNF.  No progress."));
}

TEST(ErrorState, ErsetFourSilencesFatalOnly) {
  NumContext ctx;
  erset(ctx, 4, 0, 0);
  // ERSET goes through the error stack as a routine of its own, so after a good call the level
  // above USER holds code 0, not the -1 of a level that was never used.
  EXPECT_EQ(N1RCD(ctx, 1), 0);
  // Severity 4 also governs type 7, so neither type prints or stops here, yet both still leave
  // their type and code for the caller to read.
  for (int type : {4, 7}) {
    E1PSH(ctx, "DNEQNF");
    E1MES(ctx, type, 2, "Too small.");
    E1POP(ctx, "DNEQNF");
    EXPECT_EQ(N1RCD(ctx, 1), 2);
    EXPECT_EQ(N1RTY(ctx, 1), type);
  }
  EXPECT_THAT(ctx.console, IsEmpty());
  // WARNING keeps its default: printed, not stopping.
  E1PSH(ctx, "DNEQNF");
  E1MES(ctx, 3, 1, "Warned.");
  E1POP(ctx, "DNEQNF");
  EXPECT_THAT(console_lines(ctx), ElementsAre("", " *** WARNING  ERROR 1 from DNEQNF.  Warned."));
}

TEST(ErrorState, ErsetActionValues) {
  NumContext ctx;
  // Severity 3 sets type 6 along with type 3, in the printing and the stopping table alike.
  erset(ctx, 3, 0, 1);  // brings type 6
  EXPECT_EQ(ctx.err.prtact[3], 0);
  EXPECT_EQ(ctx.err.prtact[6], 0);
  EXPECT_EQ(ctx.err.stpact[3], 1);
  EXPECT_EQ(ctx.err.stpact[6], 1);
  erset(ctx, 0, -1, 0);  // all types, printing unchanged
  // The index is the message type. Entries 3 and 6 are still 0 from the call before, because -1
  // leaves printing alone, while the stop action 0 went to every type.
  EXPECT_EQ(ctx.err.prtact, (std::array<int, 8>{0, 0, 0, 0, 1, 1, 0, 1}));
  EXPECT_EQ(ctx.err.stpact, (std::array<int, 8>{0, 0, 0, 0, 0, 0, 0, 0}));
  erset(ctx, 0, 2, 2);  // defaults back
  EXPECT_EQ(ctx.err.prtact, ErrorState::kDefaultPrint);
  EXPECT_EQ(ctx.err.stpact, ErrorState::kDefaultStop);
  EXPECT_THAT(ctx.console, IsEmpty());
}

TEST(ErrorState, ErsetArgumentErrors) {
  // last_code is the code left by the last check that failed, not by the first.
  struct Case {
    int sev, pact, sact, last_code;
  };
  // All three arguments are checked even after a failure. For 9, 9, 9 the codes 1, 2 and 3 are
  // raised in turn and 3 remains; for 9, 0, 9 the second check passes and 3 still remains.
  for (const Case& c : {Case{6, 0, 0, 1}, Case{-1, 0, 0, 1}, Case{0, 3, 0, 2}, Case{0, -2, 0, 2}, Case{0, 0, 3, 3},
                        Case{9, 9, 9, 3}, Case{9, 0, 9, 3}}) {
    NumContext ctx;
    // Silences type 5, so that the failing call below returns instead of throwing and its code can
    // be read.
    erset(ctx, 5, 0, 0);
    erset(ctx, c.sev, c.pact, c.sact);
    EXPECT_EQ(N1RCD(ctx, 1), c.last_code) << c.sev << " " << c.pact << " " << c.sact;
    EXPECT_EQ(N1RTY(ctx, 1), 5);
    EXPECT_EQ(ctx.err.prtact[5], 0) << "a failed ERSET changes no action";
    EXPECT_THAT(ctx.console, IsEmpty());
  }
  // Under the default actions each failed check prints at once and the return stops the run.
  NumContext ctx;
  // Each argument lies just outside its range: 0 to 5 for the first, -1 to 2 for the other two.
  // Three messages are printed before the single stop.
  EXPECT_THROW(erset(ctx, 6, 3, -2), NumericStop);
  EXPECT_THAT(console_lines(ctx),
              ElementsAre("", " *** TERMINAL ERROR 1 from ERSET.  Invalid error severity level indicator. ",
                          " ***          IERSVR must be 0 to 5.  IERSVR = 6",  //
                          "", " *** TERMINAL ERROR 2 from ERSET.  Invalid value specified for printing",
                          " ***          action.  IPACT must be -1 to 2.  IPACT = 3",  //
                          "", " *** TERMINAL ERROR 3 from ERSET.  Invalid value specified for stopping",
                          " ***          action.  ISACT must be -1 to 2.  ISACT = -2"));
}

TEST(ErrorState, CodesBeforeAndAfterCalls) {
  NumContext ctx;
  // Option 0 reads the current level and option 1 the level above it, which belongs to the routine
  // called last.
  EXPECT_EQ(N1RCD(ctx, 0), 0);
  EXPECT_EQ(N1RCD(ctx, 1), -1) << "never set";
  E1PSH(ctx, "OUTER");
  E1PSH(ctx, "INNER");
  E1MES(ctx, 1, 5, "A note.");  // NOTE: not handed down
  E1POP(ctx, "INNER");
  EXPECT_EQ(N1RCD(ctx, 0), 0);
  EXPECT_EQ(N1RCD(ctx, 1), 5);
  E1MES(ctx, 2, 6, "An alert.");
  E1MES(ctx, -1, -1, " ");  // keeps type, code and message
  EXPECT_EQ(N1RTY(ctx, 0), 2);
  E1POP(ctx, "OUTER");
  EXPECT_EQ(N1RCD(ctx, 1), 6);
  EXPECT_EQ(N1RTY(ctx, 1), 2);
  EXPECT_EQ(N1RCD(ctx, 0), 6) << "an ALERT reaches the program's level";
  E1PSH(ctx, "NEXT");
  EXPECT_EQ(N1RCD(ctx, 0), 0) << "entering a routine clears its level";
  // A code of 0 removes the pending message, whatever its type and text.
  E1MES(ctx, 3, 0, "Cleared by code 0.");
  EXPECT_THAT(ctx.err.pending, IsEmpty());
  E1POP(ctx, "NEXT");
  EXPECT_EQ(N1RCD(ctx, 1), 0);
  EXPECT_THAT(ctx.console, IsEmpty()) << "NOTE and ALERT are not printed by default";
}

TEST(ErrorState, UserEntryFlagDecidesWhereAWarningPrints) {
  NumContext ctx;
  E1PSH(ctx, "OUTER");
  // Sets the flag of the level above OUTER's, user[3], so the next routine pushed counts as called
  // by the user's own code.
  E1USR(ctx, "ON");  // OUTER calls a supplied routine, which calls INNER
  E1PSH(ctx, "INNER");
  E1MES(ctx, 3, 4, "Inner warning.");
  E1POP(ctx, "INNER");
  std::vector<std::string> want = {"", " *** WARNING  ERROR 4 from INNER.  Inner warning."};
  want.insert(want.end(), kTracebackHead.begin(), kTracebackHead.end());
  want.push_back("     INNER                                3           4");
  // OUTER's row already shows 3 and 4, so the warning is handed down before the traceback is
  // written. INNER's row lacks "(Called internally)" because of the flag.
  want.push_back("     OUTER                                3           4");
  want.push_back("     USER                                 0           0");
  EXPECT_EQ(console_lines(ctx), want);
  // The switch is accepted in lower case as well.
  E1USR(ctx, "off");
  EXPECT_FALSE(ctx.err.user[3]);
  E1POP(ctx, "OUTER");
  EXPECT_EQ(console_lines(ctx), want) << "the message was printed once";
}

TEST(ErrorState, InvalidSwitchOfE1usr) {
  NumContext ctx;
  E1PSH(ctx, "OUTER");
  // The bad switch is charged to the current routine, OUTER. It prints at once, and the stop comes
  // when OUTER is popped.
  E1USR(ctx, "Maybe");
  EXPECT_THAT(console_lines(ctx),
              ElementsAre("", " *** TERMINAL ERROR 1 from OUTER.  Invalid value for SWITCH in call to E1USR.",
                          " ***          SWITCH must be set to 'ON' or 'OFF'.  SWITCH = 'Maybe'"));
  EXPECT_THROW(E1POP(ctx, "OUTER"), NumericStop);
}

TEST(ErrorState, FailuresOfTheStackItselfStop) {
  {
    NumContext ctx;
    // USER holds level 1, so these 49 pushes fill levels 2 to 50 and the next one has no room.
    for (int i = 2; i <= 50; ++i) E1PSH(ctx, "R" + std::to_string(i));
    EXPECT_EQ(ctx.err.level, 50);
    EXPECT_THROW(E1PSH(ctx, "DEEP"), NumericStop);
    std::vector<std::string> lines = console_lines(ctx);
    // Guards the fixed indices below; a shorter list would be read out of range.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], " *** TERMINAL ERROR 1 from R50.  Error condition in E1PSH.  Push would cause");
    EXPECT_EQ(lines[2], " ***          stack level to exceed 50. ");
    // Three message lines with the leading empty one, three heading lines and one row for each of
    // the 50 levels.
    EXPECT_EQ(lines.size(), 3u + 3u + 50u) << "traceback of all 50 levels";
    EXPECT_EQ(lines.back(), "     USER                                 0           0");
  }
  {
    NumContext ctx;
    // Errors of the stack itself throw inside the failing call, since no later pop can be counted
    // on to stop the run.
    EXPECT_THROW(E1POP(ctx, "DBCPOL"), NumericStop);
    EXPECT_THAT(console_lines(ctx),
                ElementsAre("", " *** TERMINAL ERROR 1 from USER.  Error condition in E1POP.  Cannot pop from",
                            " ***          DBCPOL because stack is empty."));
  }
  {
    NumContext ctx;
    E1PSH(ctx, "DBCPOL");
    EXPECT_THROW(E1POP(ctx, "DB2POL"), NumericStop);
    EXPECT_THAT(console_lines(ctx),
                ElementsAre("", " *** TERMINAL ERROR 2 from DBCPOL.  Error condition in E1POP.  DB2POL does",
                            " ***          not match the name DBCPOL in the stack."));
  }
  // The values on either side of the valid options 0 and 1. Both calls share one context, so the
  // second also shows that the first stop left it usable.
  for (int opt : {-1, 2}) {
    NumContext ctx;
    EXPECT_THROW(N1RCD(ctx, opt), NumericStop);
    EXPECT_THROW(N1RTY(ctx, opt), NumericStop);
    EXPECT_THAT(console_lines(ctx),
                ElementsAre("", " *** TERMINAL ERROR 1 from USER.  The argument passed to N1RCD must be 0 or",
                            " ***          1. ",  //
                            "", " *** TERMINAL ERROR 1 from USER.  The argument passed to N1RTY must be 0 or",
                            " ***          1. "));
  }
}

TEST(ErrorState, PlaceholderKindsAndCase) {
  NumContext ctx;
  // The slots are filled before T is pushed and still serve inside it: a push does not clear them.
  E1STI(ctx, 1, -42);
  E1STD(ctx, 2, -1.5);
  E1STL(ctx, 3, "ABC");
  E1PSH(ctx, "T");
  // The kind letter may be in either case. An unknown kind such as Q and a placeholder without its
  // closing bracket stay in the text unchanged.
  E1MES(ctx, 3, 1, "%(i1) %(I1) %(d2) %(L3) %(l3) %(Q1) %(I1");
  // The pending text starts with the full stop and two blanks that follow the routine's name in
  // print.
  EXPECT_EQ(ctx.err.pending, ".  -42 -42 -1.5 ABC ABC %(Q1) %(I1");
  // A message longer than the store is cut to 1024 characters in all, without an error.
  E1MES(ctx, 3, 1, std::string(2000, 'y'));
  EXPECT_EQ(ctx.err.pending.size(), 1024u);
}

}  // namespace
