// make demo's script: each call writes into a folder of its own, so a second demo leaves every
// byte of the first, and of the runs made in its folder since, where it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "../support/fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kDemo = RWYTOLL_SOURCE_DIR "/scripts/demo";

// Every file under `dir` with its bytes.
std::map<std::string, std::string> tree(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = read_file(e.path().string());
  return files;
}

TEST(Demo, ASecondDemoWritesANewFolderAndLeavesEveryEarlierByteInPlace) {
  TempDir base;
  // 30 periods with traffic per airport keep the runs short.
  ProgramResult first = run_program("/bin/bash", {kDemo, RWYTOLL_BIN_DIR, base.path, "30"}, base.path);
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_EQ(first.out.rfind("demo: writing into " + base.path + "/demo\n", 0), 0u) << first.out;
  const std::string demo = base.path + "/demo";
  EXPECT_TRUE(file_exists(demo + "/report/index.html"));
  // The user's own runs in the demo folder: another elasticity, and the demo's run again.
  ASSERT_EQ(run_program(rwytoll_path(), {"05", "1", "3"}, demo).status, 0);
  ASSERT_EQ(run_program(rwytoll_path(), {"15", "1", "3"}, demo).status, 0);
  const std::map<std::string, std::string> before = tree(demo);
  ASSERT_TRUE(before.count("opt05c.tmp") && before.count("opt15c.tmp") && before.count("fcvc.tmp"));

  ProgramResult second = run_program("/bin/bash", {kDemo, RWYTOLL_BIN_DIR, base.path, "30"}, base.path);
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(
      second.out.rfind("demo: writing into " + base.path + "/demo-2 (the earlier demo folders stay as they are)\n", 0),
      0u)
      << second.out;
  EXPECT_TRUE(tree(demo) == before);  // every file, every byte
  const std::map<std::string, std::string> fresh = tree(base.path + "/demo-2");
  ASSERT_TRUE(fresh.count("opt15c.tmp") && fresh.count("report/index.html"));
  // The fresh folder holds the demo's run alone: the same bytes as the first demo's run.
  EXPECT_TRUE(fresh.at("opt15c.tmpp") == before.at("opt15c.tmpp").substr(0, fresh.at("opt15c.tmpp").size()));
  EXPECT_EQ(fresh.count("opt05c.tmp"), 0u);
  EXPECT_EQ(second.err.find("notice"), std::string::npos) << second.err;

  // make report takes the folder run in last.
  ProgramResult latest = run_program("/bin/bash", {kDemo, "--latest", base.path}, base.path);
  EXPECT_EQ(latest.out, base.path + "/demo-2\n");
}

}  // namespace
