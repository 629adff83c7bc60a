/*
 * Drives the numbered file channels against real files in a temporary folder. Input tests write a
 * file, open it on a unit and pull records until end-of-file; output tests append through a unit
 * and compare the bytes on disk before and after a flush or close. The channels are found by unit
 * number alone, so their state is shared by the whole process and outlives a test unless it is
 * closed. Failures come back as a status, and the exact text that status prints is checked along
 * with the file contents.
 */
#include "records/channels.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>

#include "../support/fixture.h"
#include "records/stop.h"

namespace {

// Gives each test its own folder and leaves no unit open for the next one.
class Channels : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so buffered output is written while the folder still
  // exists.
  void TearDown() override { close_all_channels(); }
  TempDir dir;
};

// Reads until the first status that is not ok, so end-of-file and a real failure both just end the
// list; a caller that must tell them apart calls next_record again. Each view is copied into a
// string, so the result does not depend on how long the channel keeps the bytes.
std::vector<std::string> records_of(int unit) {
  std::vector<std::string> recs;
  std::string_view r;
  while (next_record(unit, &r).ok()) recs.emplace_back(r);
  return recs;
}

TEST_F(Channels, SplitsRecordsAtLineFeedsAndDropsTheCarriageReturnBeforeThem) {
  // Four records: a bare LF ends "one", CR LF ends "two", the LF right after it makes an empty
  // record, and "last" counts although no line end follows it.
  write_file("a.dat", "one\ntwo\r\n\nlast");
  ASSERT_TRUE(open_channel(INPUT_UNIT, "a.dat", FileStatus::old, Access::read).ok());
  EXPECT_EQ(records_of(INPUT_UNIT), (std::vector<std::string>{"one", "two", "", "last"}));
  std::string_view r;
  // records_of has already met the end once; asking again must give the same status rather than
  // start over.
  IoStatus st = next_record(INPUT_UNIT, &r);
  EXPECT_EQ(st.code, IoCode::end_of_file);
  EXPECT_EQ(diagnostic(st), "end-of-file during read, unit 1, file a.dat");

  write_file("b.dat", "x\r\ny\n");
  // Unit 1 still holds a.dat here: opening another file replaces it without a close in between.
  ASSERT_TRUE(open_channel(INPUT_UNIT, "b.dat", FileStatus::old, Access::read).ok());
  EXPECT_EQ(records_of(INPUT_UNIT), (std::vector<std::string>{"x", "y"}));  // no record after the last LF

  write_file("empty.dat", "");
  // An empty file holds no record at all, as opposed to one empty record.
  ASSERT_TRUE(open_channel(INPUT_UNIT, "empty.dat", FileStatus::old, Access::read).ok());
  EXPECT_EQ(next_record(INPUT_UNIT, &r).code, IoCode::end_of_file);
}

TEST_F(Channels, ReadRecordNamesUnitAndFileInItsFailures) {
  write_file("runways.sum", "ABC     12345\nDEF     1x\n");
  // The name takes columns 1 to 3, five columns are skipped, and the number takes columns 9 to 13.
  const Layout l = make_layout("(A3,5X,I5)");
  std::string code;
  int cap = 0;
  ASSERT_TRUE(open_channel(INPUT_UNIT, "runways.sum", FileStatus::old, Access::read).ok());
  ASSERT_TRUE(read_record(INPUT_UNIT, l, {code, cap}).ok());
  EXPECT_EQ(cap, 12345);
  // The x in "1x" fails the number field. The bad record is used up all the same, so the read
  // after this one meets the end of the file and not the same error again.
  IoStatus st = read_record(INPUT_UNIT, l, {code, cap});
  EXPECT_EQ(diagnostic(st), "input conversion error, unit 1, file runways.sum");
  EXPECT_EQ(diagnostic(read_record(INPUT_UNIT, l, {code, cap})), "end-of-file during read, unit 1, file runways.sum");
}

TEST_F(Channels, OpenFailures) {
  IoStatus st = open_channel(INPUT_UNIT, "missing.dat", FileStatus::old, Access::read);
  EXPECT_EQ(st.code, IoCode::not_found);
  EXPECT_EQ(diagnostic(st), "file not found, unit 1, file missing.dat");
  EXPECT_FALSE(channel_is_open(INPUT_UNIT));
  // Status "old" must not create the file it fails to find.
  EXPECT_FALSE(file_exists("missing.dat"));

  std::filesystem::create_directory("sub");
  // The same folder fails in two ways: the append open passes on the system's reason, the read
  // open gives the channel's own.
  EXPECT_EQ(diagnostic(open_channel(PERIOD_UNIT, "sub", FileStatus::unknown, Access::append)),
            "open failure, unit 2, file sub: Is a directory");
  EXPECT_EQ(diagnostic(open_channel(INPUT_UNIT, "sub", FileStatus::old, Access::read)),
            "open failure, unit 1, file sub: not a regular file");
  // Status "unknown" creates a missing file but not a missing folder.
  EXPECT_EQ(diagnostic(open_channel(SUMMARY_UNIT, "nodir/x.tmp", FileStatus::unknown, Access::append)),
            "open failure, unit 3, file nodir/x.tmp: No such file or directory");
  EXPECT_EQ(open_channel(TRACE_UNIT, "gone.tmp", FileStatus::old, Access::append).code, IoCode::not_found);

  // Status "unknown" creates a missing file empty, for reading as for appending.
  ASSERT_TRUE(open_channel(INPUT_UNIT, "new.dat", FileStatus::unknown, Access::read).ok());
  EXPECT_TRUE(file_exists("new.dat"));
  std::string_view r;
  EXPECT_EQ(next_record(INPUT_UNIT, &r).code, IoCode::end_of_file);
  EXPECT_TRUE(close_channel(INPUT_UNIT).ok());
  EXPECT_TRUE(close_channel(INPUT_UNIT).ok());  // closing a closed channel does nothing
}

TEST_F(Channels, ReopeningTheFileAChannelHoldsChangesNothing) {
  write_file("ABC2005.dat", "r1\nr2\nr3\nr4\n");
  write_file("XYZ2005.dat", "x1\n");
  // The hard link and the symbolic link both lead to the same file on disk, so a comparison of
  // names alone would take them for other files and start again at r1.
  ASSERT_EQ(::link("ABC2005.dat", "hard.dat"), 0);
  ASSERT_EQ(::symlink("ABC2005.dat", "soft.dat"), 0);
  std::string_view r;
  ASSERT_TRUE(open_channel(INPUT_UNIT, "ABC2005.dat", FileStatus::old, Access::read).ok());
  ASSERT_TRUE(next_record(INPUT_UNIT, &r).ok());
  // The same name in other letter case, even where no such file exists, keeps the position.
  ASSERT_TRUE(open_channel(INPUT_UNIT, "abc2005.DAT", FileStatus::old, Access::read).ok());
  ASSERT_TRUE(next_record(INPUT_UNIT, &r).ok());
  EXPECT_EQ(r, "r2");
  // The same file on disk under another name keeps it too.
  ASSERT_TRUE(open_channel(INPUT_UNIT, "hard.dat", FileStatus::old, Access::read).ok());
  ASSERT_TRUE(next_record(INPUT_UNIT, &r).ok());
  EXPECT_EQ(r, "r3");
  ASSERT_TRUE(open_channel(INPUT_UNIT, "soft.dat", FileStatus::old, Access::read).ok());
  ASSERT_TRUE(next_record(INPUT_UNIT, &r).ok());
  EXPECT_EQ(r, "r4");
  // The channel keeps the name it was first opened under, not the last name asked for.
  EXPECT_EQ(channel_file(INPUT_UNIT), "ABC2005.dat");
  // Another file closes this one; coming back reads from the first record.
  ASSERT_TRUE(open_channel(INPUT_UNIT, "XYZ2005.dat", FileStatus::old, Access::read).ok());
  ASSERT_TRUE(next_record(INPUT_UNIT, &r).ok());
  EXPECT_EQ(r, "x1");
  ASSERT_TRUE(open_channel(INPUT_UNIT, "ABC2005.dat", FileStatus::old, Access::read).ok());
  ASSERT_TRUE(next_record(INPUT_UNIT, &r).ok());
  EXPECT_EQ(r, "r1");
  // A failed open of another file leaves the channel closed.
  EXPECT_EQ(open_channel(INPUT_UNIT, "nope.dat", FileStatus::old, Access::read).code, IoCode::not_found);
  EXPECT_FALSE(channel_is_open(INPUT_UNIT));
}

TEST_F(Channels, AppendingKeepsTheContentAndWritesWholeRecordsAtTheEnd) {
  write_file("out.tmp", "old\r\n");
  const Layout l = make_layout("(A3,I3)");
  ASSERT_TRUE(open_channel(PERIOD_UNIT, "out.tmp", FileStatus::unknown, Access::append).ok());
  // Two units hold the same file, each with its own buffer, so the order in the file follows the
  // flushes and not the writes.
  ASSERT_TRUE(open_channel(SUMMARY_UNIT, "out.tmp", FileStatus::unknown, Access::append).ok());
  ASSERT_TRUE(write_record(PERIOD_UNIT, l, {"AAA", 1}).ok());
  EXPECT_EQ(read_file("out.tmp"), "old\r\n");  // buffered until a flush
  ASSERT_TRUE(flush_channel(PERIOD_UNIT).ok());
  // Unit 3 appends to the same file: each write lands at the end of what is there.
  ASSERT_TRUE(write_records(SUMMARY_UNIT, "BBB  2\r\n").ok());
  ASSERT_TRUE(flush_channel(SUMMARY_UNIT).ok());
  ASSERT_TRUE(write_record(PERIOD_UNIT, l, {"CCC", 3}).ok());
  ASSERT_TRUE(close_channel(PERIOD_UNIT).ok());
  // A3 and I3 turn {"AAA", 1} into "AAA  1", and write_record adds the CR LF; write_records is
  // handed text that already has its own.
  EXPECT_EQ(read_file("out.tmp"), "old\r\nAAA  1\r\nBBB  2\r\nCCC  3\r\n");
}

TEST_F(Channels, OutputIsBufferedUntilFlushedOrLargeAndReachesTheFileInWholeRecords) {
  // A record is 30 fields of 10 columns plus CR LF, 302 bytes; the sizes below are multiples of
  // that.
  const Layout l = make_layout("(30F10.0)");
  std::array<double, 30> v{};
  ASSERT_TRUE(open_channel(TRACE_UNIT, "fcvc.tmp", FileStatus::unknown, Access::append).ok());
  ASSERT_TRUE(open_channel(PERIOD_UNIT, "p.tmp", FileStatus::unknown, Access::append).ok());
  ASSERT_TRUE(write_records(PERIOD_UNIT, "line\r\n").ok());
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(write_record(TRACE_UNIT, l, {v}).ok());
  EXPECT_EQ(read_file("fcvc.tmp"), "");  // a period's worth stays in the buffer
  ASSERT_TRUE(flush_outputs().ok());
  EXPECT_EQ(read_file("fcvc.tmp").size(), 1000u * 302);
  EXPECT_EQ(read_file("p.tmp"), "line\r\n");
  // Past about a megabyte the buffer goes out by itself, still at a record boundary.
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(write_record(TRACE_UNIT, l, {v}).ok());
  // The 5000 further records come to 1,510,000 bytes, enough to pass the limit once. The size read
  // here must have grown beyond the first 302,000 bytes, and a remainder of 0 shows that no record
  // was split.
  std::size_t mid = read_file("fcvc.tmp").size();
  EXPECT_GT(mid, 1000u * 302);
  EXPECT_EQ(mid % 302, 0u);
  ASSERT_TRUE(close_all_channels().ok());
  EXPECT_EQ(read_file("fcvc.tmp").size(), 6000u * 302);
}

TEST_F(Channels, CharactersAfterTheLastLineEndAreMovedToTheSideFileBeforeEachWriteAndNeverAtOpen) {
  // An empty side means that nothing is moved: no side file appears and nothing is printed.
  struct Case {
    std::string before, after, side;  // the file before and after one write of "new\r\n", the side file
  };
  // 552 is the full width of a period results line: even a complete line counts as cut when its LF
  // is missing.
  const std::string line(552, 'x'), note(5000, 'y');
  const Case cases[] = {
      {"", "new\r\n", ""},
      {"old\r\n", "old\r\nnew\r\n", ""},
      {"lf only\n", "lf only\nnew\r\n", ""},
      {"old\r\n" + line.substr(0, 100), "old\r\nnew\r\n", line.substr(0, 100) + "\r\n"},  // a cut record
      {"old\r\n" + line + "\r", "old\r\nnew\r\n", line + "\r\r\n"},
      {"old\r\n" + note, "old\r\nnew\r\n", note + "\r\n"},        // a long note without a line end
      {"one\rtwo\rthree\r", "new\r\n", "one\rtwo\rthree\r\r\n"},  // lines ended by CR alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.substr(0, 20));
    // Moves append to the side file, so what an earlier case left there would spoil the
    // comparison. The last case's side file stays, and the final check below relies on it.
    std::filesystem::remove("out.tmp.cut");
    write_file("out.tmp", c.before);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(open_channel(PERIOD_UNIT, "out.tmp", FileStatus::unknown, Access::append).ok());
    EXPECT_EQ(read_file("out.tmp"), c.before);  // opening changes nothing
    ASSERT_TRUE(write_records(PERIOD_UNIT, "new\r\n").ok());
    ASSERT_TRUE(close_channel(PERIOD_UNIT).ok());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file("out.tmp"), c.after);
    if (c.side.empty()) {
      EXPECT_FALSE(file_exists("out.tmp.cut"));
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(read_file("out.tmp.cut"), c.side);
      // The side file gets a CR LF after the moved text, which the message does not count: 100 cut
      // characters make a side file of 102 bytes and a message saying 100.
      EXPECT_EQ(err, "cut record moved, unit 2, file out.tmp: " + std::to_string(c.side.size() - 2) +
                         " characters after the last line end appended to out.tmp.cut\n");
    }
  }
  // A record cut off by another writer while this one has the file open goes before the next
  // write, after what the side file already holds.
  write_file("out.tmp", "");
  ASSERT_TRUE(open_channel(TRACE_UNIT, "out.tmp", FileStatus::unknown, Access::append).ok());
  ASSERT_TRUE(write_records(TRACE_UNIT, "mine\r\n").ok());
  // Puts "mine" on disk first, so that the rewrite below stands for another writer adding to it
  // while this unit stays open.
  ASSERT_TRUE(flush_channel(TRACE_UNIT).ok());
  write_file("out.tmp", "mine\r\nother's\r\ncut off");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(write_records(TRACE_UNIT, "mine again\r\n").ok());
  ASSERT_TRUE(flush_channel(TRACE_UNIT).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "cut record moved, unit 7, file out.tmp: 7 characters after the last line end appended to out.tmp.cut\n");
  // The end of the file is looked at again for a later write, not just for the first one after the
  // open.
  EXPECT_EQ(read_file("out.tmp"), "mine\r\nother's\r\nmine again\r\n");
  EXPECT_EQ(read_file("out.tmp.cut"), "one\rtwo\rthree\r\r\ncut off\r\n");
}

TEST_F(Channels, InputsMustBeRegularFilesOfBoundedSizeAndNamesMustNotHoldNul) {
  // Opening a FIFO for reading can wait for a writer without end, and /dev/zero never reaches its
  // end, so both must be refused at the open.
  ASSERT_EQ(::mkfifo("fifo.dat", 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", "zero.dat"), 0);
  std::filesystem::create_directory("dir.dat");
  {
    std::FILE* f = std::fopen("huge.dat", "w");
    ASSERT_NE(f, nullptr);
    // One byte more than 1 GiB, just past the limit.
    ASSERT_EQ(::ftruncate(fileno(f), (off_t{1} << 30) + 1), 0);  // sparse: no disk used
    std::fclose(f);
  }
  for (const char* name : {"fifo.dat", "zero.dat", "dir.dat"})
    EXPECT_EQ(diagnostic(open_channel(INPUT_UNIT, name, FileStatus::old, Access::read)),
              "open failure, unit 1, file " + std::string(name) + ": not a regular file");
  EXPECT_EQ(diagnostic(open_channel(INPUT_UNIT, "huge.dat", FileStatus::old, Access::read)),
            "open failure, unit 1, file huge.dat: larger than 1 GiB, far more than any input of the program: not read");
  // Outputs: a FIFO would block once full, a device such as /dev/null is fine.
  EXPECT_EQ(diagnostic(open_channel(PERIOD_UNIT, "fifo.dat", FileStatus::unknown, Access::append)),
            "open failure, unit 2, file fifo.dat: not a regular file");
  EXPECT_TRUE(open_channel(PERIOD_UNIT, "/dev/null", FileStatus::unknown, Access::append).ok());

  write_file("H", "the wrong file\n");
  // The length is given because a string built from the bare literal would stop at the NUL and
  // become "H", the file written just above, which would then open without complaint.
  const std::string nul("H\0C2005.dat", 11);
  EXPECT_EQ(diagnostic(open_channel(INPUT_UNIT, nul, FileStatus::old, Access::read)),
            "open failure, unit 1, file H\\0C2005.dat: a file name cannot hold a NUL byte");
  EXPECT_FALSE(channel_is_open(INPUT_UNIT));
  // The literal is split because B is a hex digit and would otherwise be read as part of the \x7f
  // escape. Control characters are printed as escapes in the message.
  EXPECT_EQ(diagnostic(IoStatus::failure(IoCode::not_found, INPUT_UNIT,
                                         "A\x01\x7f"
                                         "B")),
            "file not found, unit 1, file A\\x01\\x7fB");
}

TEST_F(Channels, WriteFailureIsReportedWithTheSystemsReason) {
  // On Linux /dev/full can be opened but refuses writes as a full disk would. The write below
  // still succeeds because it goes to the buffer; the error comes out at the close.
  ASSERT_TRUE(open_channel(TRACE_UNIT, "/dev/full", FileStatus::unknown, Access::append).ok());
  ASSERT_TRUE(write_records(TRACE_UNIT, "x\r\n").ok());
  IoStatus st = close_channel(TRACE_UNIT);
  EXPECT_EQ(diagnostic(st), "write failure, unit 7, file /dev/full: No space left on device");
  // The failed close still releases the unit.
  EXPECT_FALSE(channel_is_open(TRACE_UNIT));
  // flush_outputs writes every unit out and returns the first failure.
  ASSERT_TRUE(open_channel(PERIOD_UNIT, "p.tmp", FileStatus::unknown, Access::append).ok());
  ASSERT_TRUE(open_channel(SUMMARY_UNIT, "/dev/full", FileStatus::unknown, Access::append).ok());
  ASSERT_TRUE(open_channel(TRACE_UNIT, "t.tmp", FileStatus::unknown, Access::append).ok());
  // These are the period, summary and trace units. The failing one is in the middle, so the
  // content of t.tmp shows that the flush carried on past the failure.
  for (int unit : {2, 3, 7}) ASSERT_TRUE(write_records(unit, "r\r\n").ok());
  EXPECT_EQ(diagnostic(flush_outputs()), "write failure, unit 3, file /dev/full: No space left on device");
  EXPECT_EQ(read_file("p.tmp") + read_file("t.tmp"), "r\r\nr\r\n");
  EXPECT_TRUE(flush_outputs().ok());  // the failed records are gone, not written again
}

TEST_F(Channels, StopRunWritesEverythingOutThenStopsWithStatus1) {
  // In this style the child is a plain fork that carries on from here, with the open channel and
  // its buffered line.
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's folder
  ASSERT_TRUE(open_channel(PERIOD_UNIT, "p.tmp", FileStatus::unknown, Access::append).ok());
  ASSERT_TRUE(write_records(PERIOD_UNIT, "line\r\n").ok());
  EXPECT_EXIT(stop_run(IoStatus::failure(IoCode::end_of_file, INPUT_UNIT, "ABC2005.dat")), ::testing::ExitedWithCode(1),
              "^end-of-file during read, unit 1, file ABC2005.dat\n$");
  // This process has not flushed, so the line on disk was written by the child. Its own buffer
  // still holds the line, and the next child inherits it too, so this check must come before the
  // second stop.
  EXPECT_EQ(read_file("p.tmp"), "line\r\n");
  // A halt adds no message of its own.
  EXPECT_EXIT(stop_run(IoStatus::failure(IoCode::halt, 0, "")), ::testing::ExitedWithCode(1), "^$");
}

}  // namespace
