// rwytoll-append end to end: parts appended whole under the writers' lock, and an append killed
// inside a part (a real kill inside a write) that is run again, with or without another writer
// having appended in between: it finishes without removing or doubling a byte, or stops changing
// nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/fixture.h"
#include "../support/runs.h"

namespace {

const std::string kAppend = std::string(RWYTOLL_BIN_DIR) + "/rwytoll-append";
const std::string kOld = "old\r\n", kP1 = "a1\r\na2\r\n", kOther = "x1\r\n";

ProgramResult append(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  return run_program(kAppend, args, ".", env);
}

struct Case {
  const char* name;
  std::string p2;      // the second part, whose append the kill cuts
  bool other;          // another writer appends between the kill and the second attempt
  bool after_others;   // the second attempt is given --after-others
  int status;          // of the second attempt
  std::string target;  // afterwards ("" for: as it was before the second attempt)
  std::string cut;     // target.cut afterwards
};

TEST(Append, AnAppendKilledInsideAPartFinishesOnTheNextAttemptOrStopsChangingNothing) {
  const std::string p2 = "b1\r\nb2\r\n";              // the kill leaves "b1\r\nb": a whole record of it
  const std::string p2long = "bbbbbbbbbb\r\nb2\r\n";  // the kill leaves "bbbbbbbbb": no whole record
  const Case cases[] = {
      {"alone: the rest goes in", p2, false, false, 0, kOld + kP1 + p2, ""},
      {"its whole records, then another writer's: stop", p2, true, false, 3, "", "b\r\n"},
      {"... with --after-others: the rest after the other's", p2, true, true, 0,
       kOld + kP1 + "b1\r\n" + kOther + "b2\r\n", "b\r\n"},
      {"no whole record of it left (moved aside): all of it again", p2long, true, false, 0,
       kOld + kP1 + kOther + p2long, "bbbbbbbbb\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file("t.tmp", kOld);
    write_file("p1", kP1);
    write_file("p2", c.p2);
    write_file("x", kOther);
    const std::vector<std::string> args = {"--journal", "j", "t.tmp", "p1", "p2"};
    ProgramResult killed = append(args, fault_env("tear:2", "t.tmp"));
    ASSERT_EQ(killed.status, -1) << killed.err;
    ASSERT_EQ(read_file("t.tmp"), kOld + kP1 + c.p2.substr(0, c.p2.size() / 2 + 1));
    if (c.other) {
      ProgramResult other = append({"--journal", "other-j", "t.tmp", "x"});
      ASSERT_EQ(other.status, 0) << other.err;
    }
    const std::string before = read_file("t.tmp");
    std::vector<std::string> again = args;
    if (c.after_others) again.insert(again.begin(), "--after-others");
    ProgramResult r = append(again);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(read_file("t.tmp"), c.target.empty() ? before : c.target);
    EXPECT_EQ(file_exists("t.tmp.cut") ? read_file("t.tmp.cut") : "", c.cut);
    if (c.status == 3) {
      EXPECT_NE(
          r.err.find("t.tmp: the interrupted merge appended the first 4 bytes (whole records) of p2 at byte 13, and "
                     "another writer has appended after them since; nothing was changed"),
          std::string::npos)
          << r.err;
    }
    // Once done, the same command appends nothing more.
    if (c.status == 0) {
      const std::string done = read_file("t.tmp");
      EXPECT_EQ(append(again).status, 0);
      EXPECT_EQ(read_file("t.tmp"), done);
    }
  }
}

// A write that puts part of a piece into the target and then fails (a disk that fills up) is cut
// back off: the target keeps only whole parts, and the same command run again finishes.
TEST(Append, AWriteThatFailsPartWayIsCutBackOff) {
  TempDir dir;
  write_file("t.tmp", kOld);
  write_file("p1", kP1);
  write_file("p2", "b1\r\nb2\r\n");
  const std::vector<std::string> args = {"--journal", "j", "t.tmp", "p1", "p2"};
  ProgramResult r = append(args, fault_env("short:2", "t.tmp"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot append to t.tmp: "), std::string::npos) << r.err;
  EXPECT_EQ(read_file("t.tmp"), kOld + kP1);
  r = append(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file("t.tmp"), kOld + kP1 + "b1\r\nb2\r\n");
}

TEST(Append, RefusesWhatItCannotAppendWholeOrGoOnFrom) {
  TempDir dir;
  write_file("p1", kP1);
  write_file("bad", "no line end");
  // A part that is not whole records.
  write_file("t.tmp", kOld);
  ProgramResult r = append({"--journal", "j1", "t.tmp", "bad"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "rwytoll-append: cannot append bad: it does not end in a line end (not whole records)\n");
  EXPECT_EQ(read_file("t.tmp"), kOld);
  // A target cut shorter than where the killed append began.
  ASSERT_EQ(append({"--journal", "j2", "t.tmp", "p1"}, fault_env("tear:1", "t.tmp")).status, -1);
  write_file("t.tmp", "");
  r = append({"--journal", "j2", "t.tmp", "p1"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(
      r.err.find("t.tmp is shorter than when the interrupted merge began appending p1 at byte 5; nothing was changed"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(read_file("t.tmp"), "");
  // Not a regular file.
  std::filesystem::create_directory("d");
  EXPECT_EQ(append({"--journal", "j3", "d", "p1"}).status, 1);
  EXPECT_EQ(append({"--journal", "j3", "/dev/null", "p1"}).status, 0);  // a device, as rwytoll writes it
  EXPECT_EQ(append({"t.tmp", "p1"}).status, 2);                         // no journal
}

// Another writer's records can be the very bytes of a part (the same study run twice, an airport's
// trace at another elasticity): a merge killed at any step of its journal and run again keeps the
// part's bytes where the journal says they went and counts every other byte as the other writer's.
// The merge's journal writes are: 1 start of part 1, 2 its end, 3 start of part 2, 4 its end; its
// writes to the target: 1 part 1, 2 part 2.
TEST(Append, AMergeKilledAtAnyStepKnowsItsBytesByPlaceBesideAWriterOfTheSameBytes) {
  const std::string p2 = "b1\r\nb2\r\n", torn = "b1\r\nb";  // the tear leaves torn: one whole record
  struct Phase {
    const char* name;
    std::string fault, file;
    std::string alone;       // the target after the merge run again, nothing in between
    std::string with_other;  // ... after the other writer appended p2's bytes in between
    int status_with_other;
  };
  const std::string head = kOld + kP1;
  const Phase phases[] = {
      {"the start of part 2 cut while it is noted", "tear:3", "j", head + p2, head + p2 + p2, 0},
      {"after the start of part 2 is noted", "kill:3", "j", head + p2, head + p2 + p2, 0},
      {"inside the write of part 2", "tear:2", "t.tmp", head + p2, head + "b1\r\n" + p2, 3},
      {"the merge's whole process group killed inside the write of part 2", "tearall:2", "t.tmp", head + p2,
       head + "b1\r\n" + p2, 3},
      {"after the write of part 2, before its end is noted", "kill:2", "t.tmp", head + p2, head + p2 + p2, 0},
      {"after the end of part 2 is noted", "kill:4", "j", head + p2, head + p2 + p2, 0},
  };
  for (const Phase& ph : phases) {
    for (bool other : {false, true}) {
      SCOPED_TRACE(std::string(ph.name) + (other ? ", the other writer in between" : ""));
      TempDir dir;
      write_file("t.tmp", kOld);
      write_file("p1", kP1);
      write_file("p2", p2);
      const std::vector<std::string> args = {"--journal", "j", "t.tmp", "p1", "p2"};
      // In a process group of its own, which a kill of the whole group ends.
      std::vector<std::string> alone = {"-w", kAppend};
      alone.insert(alone.end(), args.begin(), args.end());
      ProgramResult killed = run_program("/usr/bin/setsid", alone, ".", fault_env(ph.fault, ph.file));
      ASSERT_EQ(killed.status, -1) << killed.err;
      if (other) {
        ASSERT_EQ(append({"--journal", "other-j", "t.tmp", "p2"}).status, 0);
      }
      const std::string before = read_file("t.tmp");
      ProgramResult r = append(args);
      const int status = other ? ph.status_with_other : 0;
      EXPECT_EQ(r.status, status) << r.err;
      if (status == 3) {
        // The stop names what the journal vouches for: the one whole record the torn write left.
        EXPECT_NE(r.err.find("t.tmp: the interrupted merge appended the first 4 bytes (whole records) of p2 at byte "
                             "13, and another writer has appended after them since; nothing was changed"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read_file("t.tmp"), before);
        r = append({"--after-others", "--journal", "j", "t.tmp", "p1", "p2"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file("t.tmp"), ph.with_other + "b2\r\n");
        EXPECT_EQ(read_file("t.tmp.cut"), "b\r\n");
        continue;
      }
      EXPECT_EQ(read_file("t.tmp"), other ? ph.with_other : ph.alone);
      EXPECT_EQ(append(args).status, 0);  // once done, nothing more
      EXPECT_EQ(read_file("t.tmp"), other ? ph.with_other : ph.alone);
    }
  }
}

// A journal whose latest session has no end (the merge and its guard both ended at once, or the
// machine stopped): the bytes from the session's start are the merge's only if it can tell.
TEST(Append, ASessionWithoutAnEndIsResumedOnlyWhereTheFileShowsWhatItWrote) {
  struct Case {
    const char* name;
    std::string then;  // what stands after kOld when the merge runs again
    int status;
    std::string after;
  };
  const Case cases[] = {
      {"nothing after its start: it wrote nothing", "", 0, kOld + kP1},
      {"another writer's record there: none of its own", kOther, 0, kOld + kOther + kP1},
      {"bytes like the part's there: it cannot tell", kP1, 3, kOld + kP1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file("t.tmp", kOld + c.then);
    write_file("p1", kP1);
    struct stat st;
    ASSERT_EQ(::stat("t.tmp", &st), 0);
    write_file("j", "start 1 5 0 8 " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n");
    ProgramResult r = append({"--journal", "j", "t.tmp", "p1"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(read_file("t.tmp"), c.after);
    if (c.status == 3) {
      EXPECT_NE(r.err.find("cannot tell whether the bytes of t.tmp from byte 5 on are the interrupted merge's (of p1) "
                           "or another writer's"),
                std::string::npos)
          << r.err;
    }
  }
}

// A journal or a part that is a FIFO or a link is refused at once, naming it, never waited on
// while the target's lock is held.
TEST(Append, AJournalOrPartThatIsNoRegularFileIsRefusedWithoutWaiting) {
  struct Case {
    const char* name;
    std::string journal, part, err;
  };
  const Case cases[] = {
      {"a FIFO as the journal", "fifo", "p1", "rwytoll-append: cannot read the journal fifo: not a regular file\n"},
      {"a link as the journal", "link", "p1",
       "rwytoll-append: cannot read the journal link: Too many levels of symbolic links\n"},
      {"a FIFO as a part", "j", "fifo", "rwytoll-append: cannot append fifo: not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file("t.tmp", kOld);
    write_file("p1", kP1);
    write_file("j", "");
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    std::filesystem::create_symlink("j", "link");
    ProgramResult r = append({"--journal", c.journal, "t.tmp", c.part});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file("t.tmp"), kOld);
  }
}

}  // namespace
