// The move of a cut record to NAME.cut is all or nothing: on a disk that fills up part way
// through the copy, the side file is cut back to what it held and the file keeps its end, so that
// the next append, with room again, moves the characters exactly once.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../support/fixture.h"
#include "records/channels.h"

namespace {

TEST(CutMove, ADiskThatFillsUpInsideTheMoveLeavesTheSideFileAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  TempDir dir;
  const std::string mp = dir.path + "/small";
  ASSERT_EQ(::mkdir(mp.c_str(), 0777), 0);
  if (::mount("tmpfs", mp.c_str(), "tmpfs", 0, "size=128k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mp};
  const std::string log = mp + "/log", side = log + ".cut", filler = mp + "/filler";
  const std::string tail(40000, 'x');
  write_file(log, "a whole line\n" + tail);
  write_file(side, "moved before\r\n");
  write_file(filler, std::string(60000, 'f'));  // less room left than the tail needs

  IoStatus s = append_to_file(RUN_LOG_UNIT, log, "next line\n");
  EXPECT_EQ(s.code, IoCode::write_failure);
  EXPECT_EQ(diagnostic(s), "write failure, unit 8, file " + log +
                               ": the characters after its last line end cannot be moved to " + side +
                               " (No space left on device)");
  EXPECT_EQ(read_file(side), "moved before\r\n") << "the part that went in is cut back";
  EXPECT_TRUE(read_file(log) == "a whole line\n" + tail);

  ASSERT_EQ(::unlink(filler.c_str()), 0);
  s = append_to_file(RUN_LOG_UNIT, log, "next line\n");
  EXPECT_TRUE(s.ok()) << diagnostic(s);
  EXPECT_TRUE(read_file(side) == "moved before\r\n" + tail + "\r\n") << "the tail is moved once";
  EXPECT_EQ(read_file(log), "a whole line\nnext line\n");
}

}  // namespace
