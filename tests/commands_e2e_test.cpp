// The commands beside the menu in the built program: the command line,
// check, diff, and export and import against the menu's R and W.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tool_runner.h"

namespace {

// Starts the built program in scratch folders and checks what a user or a script would see:
// standard output, standard error, the exit status and the files left behind. Command() passes
// arguments but no keys, while the menu runs get keys such as W and E. ValidSheet() and
// ValidDatabase() are two forms of the same stations, so exporting the one has to give the other.
// EditLine() then changes single fields to bring about a warning or a refusal.
const std::vector<std::string> kBothFiles = {"STATIONS.DB", "STATIONS.csv"};
const std::string kTryHelp = "Try 'stationedit --help' for more information.\n";

// The empty string stands where the menu runs pass their keys, so a command has to do its work
// without one.
ToolRun Command(const ScratchDir& dir, const std::vector<std::string>& args) {
  return RunToolWithArguments(dir, "", args);
}

TEST(CommandLineTest, HelpVersionAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    // out_start is only the beginning of standard output, because the help goes on after its usage
    // line; err is compared whole.
    std::string out_start, err;
    int exit_code;
  };
  // A sheet is taken for the database by its file name, in another folder or in other letter case
  // too: both ../North/STATIONS.DB and stations.db are refused. Control bytes in an unknown
  // command come back as \x1B and \x07, so that the message cannot steer the terminal.
  const Case cases[] = {
      {{"--help"},
       "Usage: stationedit [-C DIR] [COMMAND [OPTION] [SHEET | N]]\n",
       "",
       0},
      {{"-h"},
       "Usage: stationedit [-C DIR] [COMMAND [OPTION] [SHEET | N]]\n",
       "",
       0},
      {{"--version"}, "stationedit 1.0\n", "", 0},
      {{"--bogus"},
       "",
       "stationedit: unknown option '--bogus'\n" + kTryHelp,
       2},
      {{"frobnicate"},
       "",
       "stationedit: unknown command 'frobnicate'\n" + kTryHelp,
       2},
      {{"-C"},
       "",
       "stationedit: option '-C' needs a directory\n" + kTryHelp,
       2},
      {{"-C", "", "check"},
       "",
       "stationedit: option '-C' needs a directory\n" + kTryHelp,
       2},
      {{"check", "North.csv", "diff"},
       "",
       "stationedit: unexpected argument 'diff'\n" + kTryHelp,
       2},
      {{"check", ""},
       "",
       "stationedit: the sheet's file name is empty\n" + kTryHelp,
       2},
      {{"export", "STATIONS.history/North.csv"},
       "",
       "stationedit: the sheet 'STATIONS.history/North.csv' would be written "
       "into STATIONS.history, which only stationedit writes: export it to "
       "another folder\n" +
           kTryHelp,
       2},
      {{"import", "../North/STATIONS.DB"},
       "",
       "stationedit: the sheet cannot be ../North/STATIONS.DB, the database "
       "itself\n" +
           kTryHelp,
       2},
      {{"export", "stations.db"},
       "",
       "stationedit: the sheet cannot be stations.db, the database itself\n" +
           kTryHelp,
       2},
      {{"\x1b]0;PWN\a"},
       "",
       "stationedit: unknown command '\\x1B]0;PWN\\x07'\n" + kTryHelp,
       2},
      {{"check", "--confirm"},
       "",
       "stationedit: unknown option '--confirm'\n" + kTryHelp,
       2},
      {{"-C", "/nonexistent/folder", "check"},
       "",
       "stationedit: cannot change to directory '/nonexistent/folder'\n" +
           kTryHelp,
       2},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ToolRun run = Command(dir, c.args);
    EXPECT_EQ(run.out.substr(0, c.out_start.size()), c.out_start) << c.args[0];
    // Any output starts with the empty string, so the comparison above proves nothing for a usage
    // error; this one demands that nothing was printed.
    if (c.out_start.empty()) {
      EXPECT_EQ(run.out, "") << c.args[0];
    }
    EXPECT_EQ(run.err, c.err) << c.args[0];
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[0];
    // This holds for the export and import rows too: wrong arguments stop them before they make a
    // file.
    EXPECT_TRUE(dir.Names().empty()) << c.args[0];
  }
  // The help names every command and option.
  ScratchDir dir;
  const std::string help = Command(dir, {"--help"}).out;
  for (const char* word :
       {"check", "diff", "export", "import", "-C DIR", "--help", "--version"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

TEST(CommandLineTest, DashCWorksInTheFolderWithACommandAndWithTheMenu) {
  ScratchDir elsewhere, installation;
  installation.Write("STATIONS.DB", ValidDatabase());
  // The program starts in elsewhere, which is empty, so it can find the database only through -C.
  ToolRun command =
      Command(elsewhere, {"-C", NativePath(installation.path()), "export"});
  EXPECT_EQ(command.exit_code, 0);
  EXPECT_EQ(installation.Read("STATIONS.csv"), ValidSheet());

  installation.Write("STATIONS.csv", ValidSheet());
  // The database is spoiled first, so that only a W that ran in this folder can turn it back into
  // ValidDatabase().
  installation.Write("STATIONS.DB", "old");
  // W imports the sheet and E leaves the menu.
  ToolRun menu =
      RunToolWithArguments(elsewhere, "WE", {"-C", installation.path()});
  EXPECT_EQ(menu.exit_code, 0);
  EXPECT_EQ(installation.Read("STATIONS.DB"), ValidDatabase());
  EXPECT_TRUE(elsewhere.Names().empty());
}

// As with make -C and git -C, each -C is taken from where the one before led.
TEST(CommandLineTest, DashCIsTakenFromThePreviousOne) {
  ScratchDir top;
  ASSERT_EQ(mkdir(top.PathOf("inst").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(top.PathOf("inst/North").c_str(), 0755), 0);
  top.Write("inst/North/STATIONS.DB", ValidDatabase());
  // North exists only inside inst. Taken from the starting folder instead, the second -C would
  // name a folder that is not there.
  ToolRun run = Command(top, {"-C", "inst", "-C", "North", "export"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(top.Read("inst/North/STATIONS.csv"), ValidSheet());
  EXPECT_FALSE(top.Read("inst/STATIONS.csv").has_value());
}

// A report that could not be written is no success: exit status 2, told on
// standard error.
TEST(CommandLineTest, OutputThatCannotBeWrittenIsTrouble) {
  if (ToolIsWindows())
    GTEST_SKIP() << "/dev/full and a closed output are "
                    "the Linux shell's";
  ScratchDir dir;
  // Both files hold the same stations, so check and diff would exit with 0 if their output could
  // be written; the 2 expected below comes from the failed write.
  dir.Write("STATIONS.csv", ValidSheet());
  dir.Write("STATIONS.DB", ValidDatabase());
  // /dev/full opens normally but fails on writing, as a full disk does, while >&- starts the
  // program with standard output closed.
  for (const char* redirection :
       {"check >/dev/full", "diff >&-", "--help >/dev/full",
        "--version >/dev/full"}) {
    // The cd comes first so that err.txt lands in the scratch folder, where dir.Read() looks for
    // it.
    const std::string command = "cd '" + dir.path() +
                                "' && '" STATIONEDIT_BINARY "' " + redirection +
                                " 2>err.txt </dev/null";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code: WEXITSTATUS has a meaning only once
    // WIFEXITED says that the shell exited normally.
    ASSERT_TRUE(WIFEXITED(status)) << redirection;
    EXPECT_EQ(WEXITSTATUS(status), 2) << redirection;
    EXPECT_EQ(dir.Read("err.txt"), "stationedit: could not write the output\n")
        << redirection;
  }
}

// Installations live in folders named in the ward's language.
TEST(CommandLineTest, DashCTakesAFolderNamedBeyondAscii) {
  ScratchDir elsewhere, top;
  const std::string folder = top.PathOf("Station Ü 東病棟");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  top.Write("Station Ü 東病棟/STATIONS.DB", ValidDatabase());
  ToolRun run = Command(elsewhere, {"-C", NativePath(folder), "export"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(top.Read("Station Ü 東病棟/STATIONS.csv"), ValidSheet());
  // A missing folder below the same name still gives 2, so the success above does not come from -C
  // passing over a name it cannot use.
  EXPECT_EQ(
      Command(elsewhere, {"-C", NativePath(folder) + "/nowhere"}).exit_code, 2);
}

// export and import print what R and W print between the menus (the row of
// marks then ended), or a stop's lines without the pause, and leave the same
// files.
TEST(CommandLineTest, ExportAndImportDoWhatRAndWDo) {
  // Field 8 is OnLine, and "Online" is not a value it knows: W puts the default in its place, says
  // so and carries on.
  std::string bad_field = EditLine(ValidSheet(), 3, {{8, "Online"}});
  std::string duplicate = EditLine(EditLine(ValidSheet(), 2, {{3, "ZZ01"}}), 4,
                                   {{3, "ZZ01"}, {6, Field(2, 6)}});
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    const char* command;
    char key;
  };
  const Case cases[] = {
      {"export", {{"STATIONS.DB", ValidDatabase()}}, "export", 'R'},
      {"export of a short database",
       {{"STATIONS.DB", "short"}, {"STATIONS.csv", "old"}},
       "export",
       'R'},
      {"export without a database", {}, "export", 'R'},
      {"import", {{"STATIONS.csv", ValidSheet()}}, "import", 'W'},
      {"import with a message",
       {{"STATIONS.csv", bad_field}, {"STATIONS.DB", "old"}},
       "import",
       'W'},
      {"import of a duplicate",
       {{"STATIONS.csv", duplicate}, {"STATIONS.DB", "old"}},
       "import",
       'W'},
      {"import without a sheet", {{"STATIONS.DB", "old"}}, "import", 'W'},
  };
  for (const Case& c : cases) {
    // Each run may change the files it finds, so the menu and the command start from equal copies
    // in folders of their own.
    ScratchDir by_menu, by_command;
    for (const auto& [name, bytes] : c.files) {
      by_menu.Write(name, bytes);
      by_command.Write(name, bytes);
    }
    ToolRun menu = RunTool(by_menu, std::string(1, c.key) + "E");
    ToolRun command = Command(by_command, {c.command});
    // The menu run prints the menu, then what the key brings, then either the menu again with the
    // exit line or the pause. The first menu is cut here and the tail below, which leaves only the
    // key's own output to compare.
    std::string between = menu.out.substr(std::string(kMenu).size());
    const std::string pause = "Press any key to continue . . . \n";
    if (menu.exit_code == 0) {
      between.resize(between.size() - std::string(kMenu).size() -
                     std::string("Exiting Program\n").size());
      // A command ends the row of marks with a line end, where the menu run goes straight on to
      // its next menu; hence the added newline.
      EXPECT_EQ(command.out, between + "\n") << c.name;
    } else {
      // The tail is checked before it is cut by length, so that a stop without the pause fails
      // here and does not lose other text.
      ASSERT_EQ(between.substr(between.size() - pause.size()), pause);
      EXPECT_EQ(command.out, between.substr(0, between.size() - pause.size()))
          << c.name << "\nstandard error: " << command.err;
    }
    EXPECT_EQ(command.exit_code, menu.exit_code) << c.name;
    EXPECT_EQ(command.err, "") << c.name;
    EXPECT_EQ(by_command.Names(), by_menu.Names()) << c.name;
    // The names were compared above, so going through the menu's files covers the command's as
    // well. After a refused import this includes the old database.
    for (const std::string& name : by_menu.Names()) {
      EXPECT_EQ(by_command.Read(name), by_menu.Read(name)) << c.name << name;
    }
  }
}

// Only a count of exactly 1 takes the singular, 0 does not: Summary(1, 3, true) gives
// "STATIONS.csv: 1 error, 3 warnings: W refuses it". A sheet without findings has a wording of its
// own, kept in kClean.
std::string Summary(int errors, int warnings, bool refused) {
  return "STATIONS.csv: " + std::to_string(errors) +
         (errors == 1 ? " error, " : " errors, ") + std::to_string(warnings) +
         (warnings == 1 ? " warning" : " warnings") +
         (refused ? ": W refuses it\n" : ": W imports it with changes\n");
}

const std::string kClean =
    "STATIONS.csv: no errors, no warnings: W imports it as it stands\n";

TEST(CheckCommandTest, FindingsTogetherComeInLineOrder) {
  std::string sheet = EditLine(ValidSheet(), 9, {{3, "ZZ01"}, {6, "A"}});
  sheet = EditLine(sheet, 2, {{12, "ABZ"}});
  sheet = EditLine(sheet, 5, {{3, "ZZ01"}, {7, "A"}, {8, "Online"}});
  ScratchDir dir;
  dir.Write("STATIONS.csv", sheet + "more\r\n");
  ToolRun run = Command(dir, {"check"});
  EXPECT_EQ(run.out,
            "STATIONS.csv:2: warning: Letters \"ABZ\" hold characters other "
            "than A to P, which W passes over\n"
            "STATIONS.csv:5: warning: OnLine \"Online\" is replaced by the "
            "default offline\n"
            "STATIONS.csv:9: error: duplicate of line 5: UserId \"ZZ01\" and "
            "bed \"A\"\n"
            "STATIONS.csv:513: warning: lines after line 512, which W never "
            "reads\n" +
                Summary(1, 3, true));
  EXPECT_EQ(run.exit_code, 2);
}

TEST(CheckCommandTest, MissingSheetIsAnError) {
  ScratchDir dir;
  // This error belongs to no line, so the report gives the file name without a number.
  ToolRun run = Command(dir, {"check"});
  EXPECT_EQ(run.out,
            "STATIONS.csv: error: could not find STATIONS.csv file\n"
            "STATIONS.csv: 1 error, 0 warnings\n");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(dir.Names().empty());
}

TEST(CheckCommandTest, SampleSheetIsClean) {
  ScratchDir dir;
  dir.Write("STATIONS.csv", SampleFile("STATIONS.csv"));
  ToolRun run = Command(dir, {"check"});
  EXPECT_EQ(run.out, kClean);
  EXPECT_EQ(run.exit_code, 0);
}

TEST(DiffCommandTest, SampleSheetChangesNothing) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  dir.Write("STATIONS.csv", SampleFile("STATIONS.csv"));
  ToolRun same = Command(dir, {"diff"});
  EXPECT_EQ(same.out, "0 of 512 stations would change\n");
  // 0 means that W would change nothing; the cases of the next test give 1 where W would write a
  // database and 2 where it could not.
  EXPECT_EQ(same.exit_code, 0);
}

TEST(DiffCommandTest, MissingOrShortDatabaseAndRefusedOrMissingSheet) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::string out;
    int exit_code;
  };
  const std::string duplicate =
      EditLine(EditLine(ValidSheet(), 5, {{3, "ZZ01"}, {6, "A"}}), 9,
               {{3, "ZZ01"}, {6, "A"}});
  const Case cases[] = {
      {"missing database",
       {{"STATIONS.csv", ValidSheet()}},
       "STATIONS.DB: missing; W would write a complete one from the sheet\n",
       1},
      {"short database",
       {{"STATIONS.csv", ValidSheet()}, {"STATIONS.DB", "short"}},
       "STATIONS.DB: 5 bytes, fewer than 512 records; W would write a "
       "complete one from the sheet\n",
       1},
      {"refused sheet",
       {{"STATIONS.csv", duplicate}, {"STATIONS.DB", ValidDatabase()}},
       "STATIONS.csv:9: error: duplicate of line 5: UserId \"ZZ01\" and bed "
       "\"A\"\n"
       "STATIONS.csv: W refuses it, so there is nothing to compare\n",
       2},
      {"missing sheet",
       {{"STATIONS.DB", ValidDatabase()}},
       "STATIONS.csv: error: could not find STATIONS.csv file\n",
       2},
      {"a folder where the database is",
       {{"STATIONS.csv", ValidSheet()}, {"STATIONS.DB/", ""}},
       "STATIONS.DB: error: W could not replace it: STATIONS.DB is a folder, "
       "not a file: move it away, then try again.\n",
       2},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    for (const auto& [name, bytes] : c.files) {
      // A name ending in a slash asks for a folder, and its bytes are not used.
      if (name.back() == '/') {
        ASSERT_EQ(mkdir(dir.PathOf(name).c_str(), 0755), 0);
      } else {
        dir.Write(name, bytes);
      }
    }
    ToolRun run = Command(dir, {"diff"});
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    // diff tells what W would do without doing it: the files keep their bytes, and the count of
    // names below shows that no database was made where one was missing.
    for (const auto& [name, bytes] : c.files) {
      if (name.back() != '/') {
        EXPECT_EQ(dir.Read(name), bytes) << c.name;
      }
    }
    EXPECT_EQ(dir.Names().size(), c.files.size()) << c.name;
  }
}

}  // namespace
