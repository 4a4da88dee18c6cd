// Key W in the built program: the console, the database it leaves, and
// what it leaves when the sheet is refused or something fails.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "console.h"
#include "fixtures.h"
#include "tool_runner.h"

namespace {

// The console text of one whole import, ending in a row of 512 marks, one per station record, with
// no line break after them. Tests that expect messages among the marks cut the last 512 characters
// off and build the row themselves, so the marks must stay at the end.
const std::string kImportRun =
    "Wiping the pre-existing binary file.\n"
    "\n"
    "Writing records from STATIONS.csv file into STATIONS.DB file\n" +
    std::string(512, '.');

// These few bytes can't be mistaken for a database of 512 records of 196 bytes, so a test that
// reads them back knows the file was left alone.
const std::string kOldDatabase = "an old database of the wrong size";

// The vector comparison with Names() depends on order. These are in byte order, where the capital
// D sorts before the lower-case c.
const std::vector<std::string> kBothFiles = {"STATIONS.DB", "STATIONS.csv"};

TEST(ImportToolTest, SheetGivesExactConsoleAndDatabase) {
  ScratchDir dir;
  dir.Write("STATIONS.csv", ValidSheet());
  dir.Write("STATIONS.DB", kOldDatabase);
  // Each character is one key press: W imports, then E leaves. The menu is therefore expected
  // twice, once before each key.
  ToolRun run = RunTool(dir, "WE");
  EXPECT_EQ(run.out, kMenu + kImportRun + kMenu + "Exiting Program\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.Read("STATIONS.DB"), ValidDatabase());
  EXPECT_EQ(dir.Read("STATIONS.csv"), ValidSheet());
  // The database it replaced is kept, whatever it held.
  EXPECT_EQ(dir.Read("STATIONS.history/0001.DB"), kOldDatabase);
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{"STATIONS.DB", "STATIONS.csv",
                                      "STATIONS.history"}));
}

TEST(ImportToolTest, MissingDatabaseIsCreated) {
  ScratchDir dir;
  dir.Write("STATIONS.csv", ValidSheet());
  // The lower-case key must work like W. No E is sent, yet the run is still expected to end with
  // the exit line.
  ToolRun run = RunTool(dir, "w");
  EXPECT_EQ(run.out, kMenu + kImportRun + kMenu + "Exiting Program\n");
  EXPECT_EQ(dir.Read("STATIONS.DB"), ValidDatabase());
}

TEST(ImportToolTest, ExportThenImportGivesTheDatabaseBack) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  // The first R writes the sheet, W rebuilds the database from it, and the second R exports again
  // from the rebuilt database. Comparing both files with the originals thus checks both
  // directions.
  ToolRun run = RunTool(dir, "RWRE");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.Read("STATIONS.DB"), ValidDatabase());
  EXPECT_EQ(dir.Read("STATIONS.csv"), ValidSheet());
  EXPECT_EQ(dir.Names(), WithBases(kBothFiles));
  // The expected history is built from the sheet's name alone, although W ran over an existing
  // database. Here the import yields the same bytes again, unlike the first test, where the
  // replaced database differs and turns up as 0001.DB.
  EXPECT_EQ(dir.Names("STATIONS.history"), BasesOf({"STATIONS.csv"}));
}

TEST(ImportToolTest, FieldMessagesFollowTheRowOfMarks) {
  ScratchDir dir;
  // Station 1 (record 1) loses its bed; the message starts on the marks'
  // row, after record 0's mark.
  std::string sheet = ValidSheet();
  // The first line break ends record 0's line, so the character two further on starts record 1.
  size_t line1 = sheet.find("\r\n") + 2;
  size_t bed1 = line1;
  // Each pass moves just beyond the next comma. After five commas bed1 is at the start of the
  // sixth column, which holds the first bed.
  for (int comma = 0; comma < 5; ++comma) bed1 = sheet.find(',', bed1) + 1;
  // Overwriting one character in place keeps the line's length and commas, so only this field is
  // bad.
  sheet[bed1] = '#';
  dir.Write("STATIONS.csv", sheet);
  ToolRun run = RunTool(dir, "WE");
  // Only the heading is left. The marks are then expected as 1 for record 0, the message with its
  // own line break, and 511 for records 1 to 511, which is still 512 in all.
  const std::string wiping = kImportRun.substr(0, kImportRun.size() - 512);
  EXPECT_EQ(run.out, kMenu + wiping + "." +
                         "ERROR in Bed1 assignment in record #: 1, setting to "
                         "default of 1\n" +
                         std::string(511, '.') + kMenu + "Exiting Program\n");
}

TEST(ImportToolTest, SheetOf511LinesGivesDefaultsForTheLastStation) {
  ScratchDir dir;
  std::string sheet = ValidSheet();
  sheet.resize(sheet.rfind("\r\n", sheet.size() - 3) + 2);
  dir.Write("STATIONS.csv", sheet);
  ToolRun run = RunTool(dir, "WE");
  // Records 0 to 510 give 511 marks. The messages for record 511 come before its own mark, so the
  // last dot stands alone after them.
  const std::string wiping = kImportRun.substr(0, kImportRun.size() - 512);
  // check's word on the sheet comes first; the field messages tell the
  // defaults.
  EXPECT_EQ(
      run.out,
      kMenu +
          std::string("WARNING STATIONS.csv line 512: the sheet ends after "
                      "511 lines: W gives the last station every default\n") +
          wiping + std::string(511, '.') +
          "ERROR in UserId of record #: 511, UserId set to 8863\n"
          "ERROR in Bed1 assignment in record #: 511, setting to default of 1\n"
          "ERROR in Bed2 assignment in record #: 511, setting to default of 2\n"
          "ERROR in OnLine setting in record #: 511, status automatically set "
          "to offline.\n"
          "ERROR in Priority setting in record #: 511, status automatically "
          "set to routine.\n"
          "ERROR in Privacy setting in record #: 511, status automatically set "
          "to non-private.\n"
          "Error in PagingEnabled setting in record #: 511, status "
          "automatically set to paging enabled.\n"
          "." +
          kMenu + "Exiting Program\n");
  std::string db = *dir.Read("STATIONS.DB");
  // This has to stop the test on a wrong size, because substr throws when its start lies past the
  // end. The last record starts at 511 * 196 = 100156 in a file of 100352 bytes.
  ASSERT_EQ(db.size(), 512u * 196);
  EXPECT_EQ(db.substr(0, 511 * 196), ValidDatabase().substr(0, 511 * 196));
  // The expected record repeats what the messages above announce: UserId 8863, beds 1 and 2, and
  // paging enabled. Comparing the bytes checks that the file holds the defaults the console
  // claims.
  StationRecord last = MakeStation(511, "8863", "", "", '1', '2');
  last.PagingEnabled = 1;
  EXPECT_EQ(db.substr(511 * 196), BytesOf(last));
}

// A missing sheet gives the duplicate check's two lines; one that is there
// but cannot be read says why.
TEST(ImportToolTest, SheetThatCannotBeReadSaysWhy) {
  // The first pass leaves the sheet out and the second puts a folder under its name. Both must
  // stop with exit code 1 before the database changes, but the text differs.
  for (bool directory : {false, true}) {
    ScratchDir dir;
    dir.Write("STATIONS.DB", kOldDatabase);
    if (directory) mkdir(dir.PathOf("STATIONS.csv").c_str(), 0755);
    ToolRun run = RunTool(dir, "W");
    EXPECT_EQ(
        run.out,
        kMenu + FatalStopText(
                    directory ? std::vector<std::string>{"ERROR could not read "
                                                         "STATIONS.csv file!",
                                                         "STATIONS.csv is a "
                                                         "folder, not a file: "
                                                         "move it away, then "
                                                         "try again.",
                                                         "Program exiting to "
                                                         "allow user to "
                                                         "correct."}
                              : std::vector<std::string>{
                                    "ERROR could not find STATIONS.csv file!",
                                    "Verify that file is in same directory "
                                    "with program."}));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(dir.Read("STATIONS.DB"), kOldDatabase);
  }
}

// One sheet that W must refuse. The report holds the lines of the stop message in order, and the
// name is only shown when a check fails.
struct RefusedCase {
  const char* name;
  std::string sheet;
  std::vector<std::string> report;
};

// Builds one sheet line of twelve columns, with port, position and the last column left empty. The
// id is column 3 and the beds are columns 6 and 7. The chain has to start with the std::string id:
// adding a char to a bare literal would move a pointer instead of appending.
std::string Line(const std::string& id, char bed1, char bed2) {
  return ",," + id + ",L,L," + bed1 + "," + bed2 +
         ",online,routine,private,paging enabled,\r\n";
}

TEST(ImportToolTest, DuplicatesAreRefusedAndTheDatabaseIsUntouched) {
  const std::string exiting = "Program exiting to allow user to correct.";
  // The length must be given, since a string built from the literal alone would end at the first
  // NUL. The 8 characters are four for the id, then a space and a bed twice, the same layout as
  // "1234 A B".
  const std::string nul_key("\0\0\0\0 \0 \0", 8);
  const RefusedCase cases[] = {
      {"records 2, 3 and 5 share a UserId and Bed1",
       ReplaceLines(ValidSheet(), {{2, Line("1234", 'A', 'B')},
                                   {3, Line("1234", 'A', 'C')},
                                   {5, Line("1234", 'A', 'D')}}),
       {"ERROR duplicate UserId/Bed combination in record 2 with record 3",
        "1234 A B", "1234 A C", exiting}},
      {"beds match across columns",
       ReplaceLines(ValidSheet(), {{40, Line("ab12", 'A', 'B')},
                                   {41, Line("ab12", 'B', 'C')},
                                   {42, Line("AB12", 'A', 'B')}}),
       {"ERROR duplicate UserId/Bed combination in record 40 with record 41",
        "ab12 A B", "ab12 B C", exiting}},
      {"only four characters count",
       ReplaceLines(ValidSheet(), {{7, Line("1234A", 'A', 'B')},
                                   {9, Line("1234B", 'C', 'A')}}),
       {"ERROR duplicate UserId/Bed combination in record 7 with record 9",
        "1234 A B", "1234 C A", exiting}},
      {"an empty sheet",
       "",
       {"ERROR duplicate UserId/Bed combination in record 1 with record 2",
        nul_key, nul_key, exiting}},
  };
  for (const RefusedCase& c : cases) {
    ScratchDir dir;
    dir.Write("STATIONS.csv", c.sheet);
    dir.Write("STATIONS.DB", kOldDatabase);
    ToolRun run = RunTool(dir, "W");
    EXPECT_EQ(run.out, kMenu + FatalStopText(c.report)) << c.name;
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(dir.Read("STATIONS.DB"), kOldDatabase) << c.name;
    // No history folder and no half-written file may appear when the sheet is refused.
    EXPECT_EQ(dir.Names(), kBothFiles) << c.name;
  }
}

TEST(ImportToolTest, DatabaseThatIsADirectoryCannotBeOpened) {
  ScratchDir dir;
  dir.Write("STATIONS.csv", ValidSheet());
  ASSERT_EQ(mkdir(dir.PathOf("STATIONS.DB").c_str(), 0755), 0);
  ToolRun run = RunTool(dir, "W");
  // The heading about wiping is not expected here: the stop must come before the import announces
  // any work.
  EXPECT_EQ(run.out,
            kMenu + FatalStopText(
                        {"ERROR could not write STATIONS.DB file!",
                         "STATIONS.DB is a folder, not a file: move it away, "
                         "then try again.",
                         "Program exiting to allow user to correct."}));
  EXPECT_EQ(run.exit_code, 1);
  // The folder is still listed under the database's name, so it was neither removed nor replaced.
  EXPECT_EQ(dir.Names(), kBothFiles);
}

TEST(ImportToolTest, WriteThatFailsPartWayLeavesTheOldDatabase) {
  if (ToolIsWindows()) GTEST_SKIP() << kNoFileSizeLimit;
  for (bool database_exists : {true, false}) {
    ScratchDir dir;
    dir.Write("STATIONS.csv", ValidSheet());
    if (database_exists) dir.Write("STATIONS.DB", kOldDatabase);
    // A full database takes 512 * 196 = 100352 bytes, so a limit of 50000 makes the write fail
    // before it is half done.
    ToolRun run = RunTool(dir, "W", {.file_size = 50000});
    // All 512 marks are still expected, so the failure is reported only after the last record. The
    // extra line break ends the row of marks before the stop text.
    EXPECT_EQ(run.out, kMenu + kImportRun + "\n" +
                           FatalStopText(CouldNotWrite("STATIONS.DB")));
    EXPECT_EQ(run.exit_code, 1);
    if (database_exists) {
      EXPECT_EQ(dir.Read("STATIONS.DB"), kOldDatabase);
      EXPECT_EQ(dir.Names(), kBothFiles);
    } else {
      // With no earlier database, a failed import must not leave a partial one that a later run
      // could take for real.
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"STATIONS.csv"});
    }
  }
}

TEST(ImportToolTest, ManyCyclesLeakNoFileDescriptor) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  std::string keys;
  // This makes 400 operations in one process. Leaking a single descriptor in each would go past
  // either limit below, 16 or 256, and a later open would fail.
  for (int i = 0; i < 200; ++i) keys += "RW";
  // Under Wine the process holds Wine's own descriptors too, as many as
  // Wine needs at the moment: 16 would leave it short now and then.
  ToolRun run =
      RunTool(dir, keys + "E", {.open_files = ToolIsWindows() ? 256u : 16u});
  // The menu comes once at the start and once after each key, so each pass adds an export, a menu,
  // an import and a menu.
  std::string expected = kMenu;
  for (int i = 0; i < 200; ++i) {
    expected +=
        "Wiping the pre-existing .csv file.\n\nReading records from "
        "STATIONS.DB file into STATIONS.csv file\n" +
        std::string(512, '.') + kMenu + kImportRun + kMenu;
  }
  EXPECT_EQ(run.out, expected + "Exiting Program\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.Read("STATIONS.DB"), ValidDatabase());
  EXPECT_EQ(dir.Read("STATIONS.csv"), ValidSheet());
  EXPECT_EQ(dir.Names(), WithBases(kBothFiles));
  EXPECT_EQ(dir.Names("STATIONS.history"), BasesOf({"STATIONS.csv"}));
}

}  // namespace

namespace {

// `sheet` with its lines ordered by the text of column `column` (from 1).
std::string SortedBy(const std::string& sheet, int column) {
  std::vector<std::string> lines = SplitLines(sheet);
  // Skips column - 1 commas and returns the text up to the next one. A line needs at least that
  // many commas: otherwise find returns npos, and adding 1 wraps the start back to 0. In the last
  // column the missing comma is harmless, as substr stops at the end of the line.
  const auto field = [column](const std::string& line) {
    size_t start = 0;
    for (int i = 1; i < column; ++i) start = line.find(',', start) + 1;
    return line.substr(start, line.find(',', start) - start);
  };
  // Fields compare as text, so "10" sorts before "9". Lines with equal fields keep their order,
  // which makes the result the same on every run.
  std::stable_sort(lines.begin(), lines.end(),
                   [&](const std::string& a, const std::string& b) {
                     return field(a) < field(b);
                   });
  std::string sorted;
  for (const std::string& line : lines) sorted += line + "\r\n";
  return sorted;
}

// The mistakes people make in a spreadsheet program or an editor: W refuses
// each before it writes anything, and both files stay as they were.
TEST(ImportToolTest,
     SheetWithLinesOutOfPlaceOrDuplicatesAfterPaddingIsRefused) {
  const std::string v = ValidSheet();
  struct Case {
    const char* name;
    std::string sheet;
    std::vector<std::string> stop;
  };
  const Case cases[] = {
      {"a header line at the top",
       "PORT,POS,ID,L1,L2,B1,B2,ON,PRIO,PRIV,PAGE,LETTERS\r\n" + v,
       {"ERROR could not read STATIONS.csv file!",
        "STATIONS.csv is no sheet of stations as W reads it: line 1 is a "
        "header line (\"PORT\", ...), and W would take it for the first "
        "station: remove it.",
        "Program exiting to allow user to correct."}},
      {"one line deleted in the middle",
       ReplaceLines(v, {{100, ""}}),
       {"ERROR no line for port 2, position 35 in STATIONS.csv",
        "Put the deleted or cleared line back, or export afresh with R and "
        "make the edit again, then try again.",
        "Program exiting to allow user to correct."}},
      {"a line given twice",
       ReplaceLines(v, {{7, SplitLines(v)[5] + "\r\n"}}),
       {"ERROR port 1, position 5 is in lines 6 and 7 of STATIONS.csv",
        "Remove the line given twice, or export afresh with R and make the "
        "edit again, then try again.",
        "Program exiting to allow user to correct."}},
      {"a port that does not exist",
       EditLine(v, 70, {{1, "9"}}),
       {"ERROR line 70 of STATIONS.csv names port \"9\", position \"5\", "
        "but it is the station on port 2, position 5",
        "Put back in columns 1 and 2 the port and position that R wrote "
        "there, remove any added line, and try again.",
        "Program exiting to allow user to correct."}},
      {"12 on the line after 0012, same bed",
       EditLine(EditLine(v, 20, {{3, "0012"}, {6, "A"}}), 21,
                {{3, "12"}, {6, "A"}}),
       {"ERROR duplicate UserId/Bed combination in record 20 with record 21",
        "0012 A " + Field(20, 7), std::string("12\0\0 A ", 7) + Field(21, 7),
        "Program exiting to allow user to correct."}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("STATIONS.csv", c.sheet);
    dir.Write("STATIONS.DB", kOldDatabase);
    ToolRun run = RunTool(dir, "W");
    EXPECT_EQ(run.out, kMenu + FatalStopText(c.stop)) << c.name;
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(dir.Read("STATIONS.DB"), kOldDatabase) << c.name;
    // The refused sheet must also survive byte for byte, so that the user can correct it and try
    // again.
    EXPECT_EQ(dir.Read("STATIONS.csv"), c.sheet) << c.name;
    EXPECT_EQ(dir.Names(), kBothFiles) << c.name;
  }
}

// Sorting the sheet on any column, or swapping lines, changes nothing: each
// line goes to the station its columns 1 and 2 name.
TEST(ImportToolTest, SortedSheetImportsToTheSameDatabase) {
  ScratchDir in_order;
  in_order.Write("STATIONS.csv", EditLine(ValidSheet(), 3, {{8, "Online"}}));
  const ToolRun expected = RunTool(in_order, "WE");
  ASSERT_EQ(in_order.Read("STATIONS.DB"), [] {
    std::string db = ValidDatabase();
    db[2 * 196 + 48] = 0;  // The bad token's default, offline.
    return db;
  }());
  for (int column : {5, 3, 9}) {
    ScratchDir dir;
    dir.Write("STATIONS.csv",
              SortedBy(EditLine(ValidSheet(), 3, {{8, "Online"}}), column));
    // If sorting left the lines as they were, the checks below would pass without testing
    // anything.
    ASSERT_TRUE(dir.Read("STATIONS.csv") != in_order.Read("STATIONS.csv"));
    ToolRun run = RunTool(dir, "WE");
    // The whole console must match, so anything said about a station must follow station order and
    // not the order of lines in the sheet.
    EXPECT_EQ(run.out, expected.out) << "sorted on column " << column;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(dir.Read("STATIONS.DB"), in_order.Read("STATIONS.DB"))
        << "sorted on column " << column;
  }
}

// A disk error while the sheet is read is no end of the sheet: W stops and
// writes nothing, check and diff say so. The error is injected with strace
// (under which LeakSanitizer cannot run, so a sanitized tool runs without).
TEST(ImportToolTest, ReadErrorOfTheSheetStopsTheImport) {
  if (ToolIsWindows()) GTEST_SKIP() << "strace injects errors on Linux only";
  // The shell returns a non-zero status when it can't find the program, so this works as a test
  // for its presence.
  if (std::system("strace -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  struct Case {
    const char* command;
    std::string out;
    int exit_code;
  };
  // Run as a command, import prints the stop text without the menu. It exits with 1, while check
  // and diff exit with 2 for the same read error.
  const Case cases[] = {
      {"import",
       "ERROR could not read STATIONS.csv file!\n"
       "Verify that file is in same directory with program.\n"
       "Program exiting to allow user to correct.\n",
       1},
      {"check",
       "STATIONS.csv: error: could not read STATIONS.csv file\n"
       "STATIONS.csv: 1 error, 0 warnings\n",
       2},
      {"diff", "STATIONS.csv: error: could not read STATIONS.csv file\n", 2},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("STATIONS.csv", ValidSheet());
    dir.Write("STATIONS.DB", kOldDatabase);
    // The cd comes first so that the tool, the -P filter and out.txt all use the scratch folder.
    // Only reads of the sheet are traced, and when=2 fails the second one, after the first has
    // already delivered data. The added ASAN option comes last so that it overrides an earlier
    // setting of the same name.
    const std::string command =
        "cd '" + dir.path() +
        "' && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" "
        "strace -o /dev/null -P STATIONS.csv -e trace=read "
        "-e inject=read:error=EIO:when=2 '" STATIONEDIT_BINARY "' " +
        c.command + " >out.txt 2>/dev/null </dev/null";
    const int status = std::system(command.c_str());
    // system() returns a wait status, and the exit code in it is meaningful only if the shell
    // ended normally. strace passes on the exit code of the program it runs, so the value checked
    // next is the tool's own.
    ASSERT_TRUE(WIFEXITED(status)) << c.command;
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << c.command;
    EXPECT_EQ(dir.Read("out.txt"), c.out) << c.command;
    EXPECT_EQ(dir.Read("STATIONS.DB"), kOldDatabase) << c.command;
    EXPECT_EQ(dir.Read("STATIONS.csv"), ValidSheet()) << c.command;
  }
}

}  // namespace
