// STATIONS.xlsx through openpyxl, a reader and writer of workbooks that owes
// nothing to this tool: it sees the layout the export promises, and the
// tool imports what it saves after edits.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tool_runner.h"

namespace {

const char kPython[] = "/usr/bin/python3";
const std::string kScript =
    std::string(STATIONEDIT_SOURCE_DIR) + "/tests/openpyxl_check.py";

// Runs the script with `arguments`; returns its standard output, and its
// exit status in `status`.
std::string Script(const std::vector<std::string>& arguments, int& status) {
  std::vector<std::string> command = {kPython, kScript};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const Exec exec(command);
  int out[2];
  if (pipe(out) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    exec.Run();
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  waitpid(pid, &status, 0);
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return text;
}

class OpenpyxlTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) {
      GTEST_SKIP() << "openpyxl is not installed for /usr/bin/python3 "
                      "(Debian package python3-openpyxl)";
    }
  }
};

TEST_F(OpenpyxlTest, SeesTextCellsListsFrozenPanesAndEveryStation) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  ASSERT_EQ(RunToolWithArguments(dir, "", {"export", "STATIONS.xlsx"}).exit_code,
            0);
  int status = -1;
  const std::string shown = Script({"show", dir.PathOf("STATIONS.xlsx")}, status);
  EXPECT_EQ(status, 0);
  // Every station's cells as the CSV export has them.
  std::string expected;
  for (const std::string& line : SplitLines(SampleFile("STATIONS.csv"))) {
    expected += line + "\n";
  }
  EXPECT_EQ(shown, expected);
}

TEST_F(OpenpyxlTest, EditsItSavesImportAsTheSameEditsInTheCsvSheet) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  ASSERT_EQ(RunToolWithArguments(dir, "", {"export", "STATIONS.xlsx"}).exit_code,
            0);
  int status = -1;
  Script({"edit", dir.PathOf("STATIONS.xlsx"), dir.PathOf("STATIONS.xlsx")},
         status);
  ASSERT_EQ(status, 0);
  ToolRun run = RunToolWithArguments(dir, "", {"import", "STATIONS.xlsx"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;

  // The same edits typed into the CSV sheet (rows 3 to 7 are its lines 2
  // to 6; Latin-1, as the table holds it), imported the same way.
  ScratchDir csv;
  csv.Write("STATIONS.csv",
            EditLine(EditLine(EditLine(EditLine(EditLine(
                                           SampleFile("STATIONS.csv"), 2,
                                           {{3, "0600"}}),
                                       3, {{4, "Z\xFCrich Nord"}}),
                              4, {{8, "offline"}}),
                     5, {{12, ""}}),
                     6, {{3, "12E3"}}));
  ASSERT_EQ(RunToolWithArguments(csv, "", {"import"}).exit_code, 0);
  EXPECT_EQ(dir.Read("STATIONS.DB"), csv.Read("STATIONS.DB"));
  EXPECT_NE(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB"));
}

}  // namespace
