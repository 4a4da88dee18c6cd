// The built program's menu, with keys on a pipe.

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "tool_runner.h"

namespace {

TEST(MenuToolTest, IgnoredKeysThenExit) {
  ScratchDir dir;
  // The menu is expected just once, so x, q and 5 may neither print anything nor show it again.
  ToolRun run = RunTool(dir, "xq5E");
  EXPECT_EQ(run.out, std::string(kMenu) + "Exiting Program\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  // Without R or W, a run leaves no file behind.
  EXPECT_TRUE(dir.Names().empty());
}

TEST(MenuToolTest, EndOfInputExitsWithStatusZero) {
  ScratchDir dir;
  // The first read already meets the end of the keys, which must act as E does.
  ToolRun run = RunTool(dir, "");
  EXPECT_EQ(run.out, std::string(kMenu) + "Exiting Program\n");
  EXPECT_EQ(run.exit_code, 0);
}

TEST(MenuToolTest, LowerCaseExit) {
  ScratchDir dir;
  ToolRun run = RunTool(dir, "e");
  EXPECT_EQ(run.out, std::string(kMenu) + "Exiting Program\n");
  EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
