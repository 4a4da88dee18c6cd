// The sample installation in examples/ is what the tool itself makes: its
// sheet imports to its database and its database exports to its sheet.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fixtures.h"
#include "tool_runner.h"

namespace {

TEST(SampleTest, SheetImportsToTheDatabaseWithoutAMessage) {
  ScratchDir dir;
  dir.Write("STATIONS.csv", SampleFile("STATIONS.csv"));
  ToolRun run = RunTool(dir, "WE");
  EXPECT_EQ(run.out, kMenu +
                         std::string("Wiping the pre-existing binary file.\n\n"
                                     "Writing records from STATIONS.csv file "
                                     "into STATIONS.DB file\n") +
                         std::string(512, '.') + kMenu + "Exiting Program\n");
  EXPECT_EQ(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB"));
}

TEST(SampleTest, DatabaseExportsToTheSheet) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  ToolRun run = RunTool(dir, "RE");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.Read("STATIONS.csv"), SampleFile("STATIONS.csv"));
  EXPECT_EQ(SampleFile("STATIONS.DB").size(), 512u * 196);
}

TEST(SampleTest, DatabaseExportsToTheWorkbookAndBack) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  ToolRun run = RunToolWithArguments(dir, "", {"export", "STATIONS.xlsx"});
  EXPECT_EQ(run.exit_code, 0);
  // Compared whole, without printing the zip when they differ.
  EXPECT_TRUE(dir.Read("STATIONS.xlsx") == SampleFile("STATIONS.xlsx"))
      << "examples/STATIONS.xlsx is not what the export makes of the sample";
  dir.Write("STATIONS.DB", "old");
  run = RunToolWithArguments(dir, "", {"import", "STATIONS.xlsx"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB"));
}

}  // namespace
