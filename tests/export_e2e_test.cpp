// Key R in the built program: the console, the sheet it leaves, and what
// it leaves when something fails.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "console.h"
#include "fixtures.h"
#include "tool_runner.h"

namespace {

// Runs the built program in a scratch folder with a string of keys, then compares the whole
// console text, the exit status and the files left behind. A good export prints one mark for each
// of the 512 records, returns to the menu and replaces the sheet. A failed one prints its stop
// text, exits with 1 and must leave an existing sheet as it was. The tests set up one obstacle at
// a time, in the database, the sheet or the write itself, and check that the stop names the cause.
const std::string kExportRun =
    "Wiping the pre-existing .csv file.\n"
    "\n"
    "Reading records from STATIONS.DB file into STATIONS.csv file\n" +
    std::string(512, '.');

// The names are in byte order, so "DB" comes before "csv"; the comparisons with Names() depend on
// that order.
const std::vector<std::string> kSheetNames = {"STATIONS.DB", "STATIONS.csv"};

TEST(ExportToolTest, FullDatabaseGivesExactConsoleAndSheet) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  // R exports and E leaves. The menu is printed before each key is taken, so it appears twice in
  // the output.
  ToolRun run = RunTool(dir, "RE");
  EXPECT_EQ(run.out, kMenu + kExportRun + kMenu + "Exiting Program\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.Read("STATIONS.csv"), ValidSheet());
  EXPECT_EQ(dir.Read("STATIONS.DB"), ValidDatabase());
  // The history holds the sheet's base, against which its import merges.
  EXPECT_EQ(dir.Names(), WithBases(kSheetNames));
  EXPECT_EQ(dir.Names("STATIONS.history"), BasesOf({"STATIONS.csv"}));
}

TEST(ExportToolTest, SecondExportGivesTheSameSheetAndOldContentIsGone) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  // The old content is longer than a new sheet, so overwriting it in place without cutting it off
  // would leave a tail for the comparison to find.
  dir.Write("STATIONS.csv", ValidSheet() + ValidSheet() + "other content");
  // Small letters work like capitals: three keys give two exports and an exit, with the menu shown
  // three times.
  ToolRun run = RunTool(dir, "rRe");
  EXPECT_EQ(run.out, kMenu + kExportRun + kMenu + kExportRun + kMenu +
                         "Exiting Program\n");
  EXPECT_EQ(dir.Read("STATIONS.csv"), ValidSheet());
}

TEST(ExportToolTest, DatabaseLongerThan512RecordsGivesTheSameSheet) {
  ScratchDir dir;
  // The four extra bytes lie past record 511 and must neither stop the export nor add a line.
  dir.Write("STATIONS.DB", ValidDatabase() + "more");
  ToolRun run = RunTool(dir, "RE");
  EXPECT_EQ(run.out, kMenu + kExportRun + kMenu + "Exiting Program\n");
  EXPECT_EQ(dir.Read("STATIONS.csv"), ValidSheet());
}

// A database that yields fewer than 512 records is damaged: it stops before
// the sheet is touched, where it used to replace the sheet by made-up lines.
TEST(ExportToolTest, ShortDatabaseStopsAndLeavesTheSheetAlone) {
  const std::string valid = ValidDatabase();
  struct Case {
    const char* name;
    std::string db;  // Written as a file, unless a special file stands in.
    enum { kFile, kFifo, kDevNull } kind = kFile;
  };
  // A full database is 512 * 196 = 100,352 bytes, so 100,351 is one byte short. The 50,000 bytes
  // end inside a record: 255 whole records take 49,980 bytes, and 20 are left over.
  for (const Case& c : {Case{"0 bytes", ""}, Case{"1 byte", valid.substr(0, 1)},
                        Case{"196 bytes", valid.substr(0, 196)},
                        Case{"50,000 bytes", valid.substr(0, 50000)},
                        Case{"100,351 bytes", valid.substr(0, 100351)},
                        Case{"a FIFO", "", Case::kFifo},
                        Case{"/dev/null", "", Case::kDevNull}}) {
    // A FIFO and a device node are no files Windows has in a folder.
    if (c.kind != Case::kFile && ToolIsWindows()) continue;
    ScratchDir dir;
    dir.Write("STATIONS.csv", "the user's sheet\r\n");
    const std::string db = dir.PathOf("STATIONS.DB");
    if (c.kind == Case::kFile) dir.Write("STATIONS.DB", c.db);
    if (c.kind == Case::kFifo) {
      // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would wait
      // forever instead of giving an error.
      ASSERT_EQ(mkfifo(db.c_str(), 0644), 0);
    }
    if (c.kind == Case::kDevNull) {
      // The name is a link, so the kind has to be judged by what it leads to.
      ASSERT_EQ(symlink("/dev/null", db.c_str()), 0);
    }
    ToolRun run = RunTool(dir, "R");
    // A pipe or a device is refused before it is read.
    EXPECT_EQ(
        run.out,
        kMenu + FatalStopText({"ERROR could not read STATIONS.DB file!",
                               c.kind == Case::kFile
                                   ? "Verify that file is in same directory "
                                     "with program."
                                   : "STATIONS.DB is not a plain file (a "
                                     "device, a pipe or a loop of links): "
                                     "move it away, then try again.",
                               "Program exiting to allow user to correct."}))
        << c.name;
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(dir.Read("STATIONS.csv"), "the user's sheet\r\n") << c.name;
    // The same two names as before the run: the stop comes before a history folder or a partly
    // written file could be left.
    EXPECT_EQ(dir.Names(), kSheetNames) << c.name;
  }
}

TEST(ExportToolTest, BadStatusByteShowsItsErrorTokenWithoutAMessage) {
  ScratchDir dir;
  std::string db = ValidDatabase();
  // Record 0 starts the file, so the field's offset in the record is also its offset in the file.
  // The value 7 is neither 0 nor 1.
  db[48] = 7;  // OnLine of record 0
  dir.Write("STATIONS.DB", db);
  ToolRun run = RunTool(dir, "RE");
  EXPECT_EQ(run.out, kMenu + kExportRun + kMenu + "Exiting Program\n");
  std::string sheet = *dir.Read("STATIONS.csv");
  std::string first_line = sheet.substr(0, sheet.find("\r\n"));
  // With a comma on both sides, the search matches the token only as a whole field.
  EXPECT_NE(first_line.find(",error in online/offline,"), std::string::npos)
      << first_line;
}

TEST(ExportToolTest, MissingDatabaseStopsAndLeavesTheSheetAlone) {
  for (bool sheet_exists : {false, true}) {
    ScratchDir dir;
    if (sheet_exists) dir.Write("STATIONS.csv", "old sheet\r\n");
    // The input ends after R, so the pause gets no key; the output and the exit status are the
    // same as when a key follows.
    ToolRun run = RunTool(dir, "R");
    EXPECT_EQ(run.out, kMenu + FatalStopText(CouldNotFind("STATIONS.DB")));
    EXPECT_EQ(run.exit_code, 1);
    if (sheet_exists) {
      EXPECT_EQ(dir.Read("STATIONS.csv"), "old sheet\r\n");
    } else {
      // With neither file there at the start, the failed run must not create one, nor a history
      // folder.
      EXPECT_TRUE(dir.Names().empty());
    }
  }
}

TEST(ExportToolTest, DatabaseThatIsADirectoryCannotBeOpened) {
  ScratchDir dir;
  // A directory can exist under the right name, so a check for existence alone would let this
  // through; the message has to tell it from an absent file.
  ASSERT_EQ(mkdir(dir.PathOf("STATIONS.DB").c_str(), 0755), 0);
  ToolRun run = RunTool(dir, "R");
  EXPECT_EQ(run.out,
            kMenu + FatalStopText(
                        {"ERROR could not read STATIONS.DB file!",
                         "STATIONS.DB is a folder, not a file: move it away, "
                         "then try again.",
                         "Program exiting to allow user to correct."}));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"STATIONS.DB"});
}

TEST(ExportToolTest, DatabaseTheUserMayNotReadSaysSo) {
  if (ToolIsWindows()) GTEST_SKIP() << "Wine keeps no permission bits";
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  dir.Write("STATIONS.csv", "old\r\n");
  chmod(dir.PathOf("STATIONS.DB").c_str(), 0);
  // Root may read a file whatever its permission bits say, so the program has to run without
  // privileges for mode 0 to matter.
  ToolRun run = RunTool(dir, "R", {.unprivileged = true});
  EXPECT_EQ(run.out,
            kMenu + FatalStopText(
                        {"ERROR could not read STATIONS.DB file!",
                         "You may not read STATIONS.DB: ask for the right to, "
                         "then try again.",
                         "Program exiting to allow user to correct."}));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(dir.Read("STATIONS.csv"), "old\r\n");
}

TEST(ExportToolTest, PauseTakesOneKeyThenTheProgramEnds) {
  ScratchDir dir;
  // The E is taken by the pause, not by the menu: no "Exiting Program".
  ToolRun run = RunTool(dir, "RE");
  EXPECT_EQ(run.out, kMenu + FatalStopText(CouldNotFind("STATIONS.DB")));
  EXPECT_EQ(run.exit_code, 1);
}

TEST(ExportToolTest, SheetThatIsADirectoryCannotBeOpened) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  ASSERT_EQ(mkdir(dir.PathOf("STATIONS.csv").c_str(), 0755), 0);
  ToolRun run = RunTool(dir, "R");
  EXPECT_EQ(run.out,
            kMenu + FatalStopText(
                        {"ERROR could not write STATIONS.csv file!",
                         "STATIONS.csv is a folder, not a file: move it away, "
                         "then try again.",
                         "Program exiting to allow user to correct."}));
  EXPECT_EQ(run.exit_code, 1);
  // The database is read without trouble here, and the stop still comes before any history is
  // kept.
  EXPECT_EQ(dir.Names(), kSheetNames);
}

TEST(ExportToolTest, ReadOnlySheetCannotBeOpened) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  dir.Write("STATIONS.csv", "read only\r\n");
  // Replacing a file by a rename needs write access to the folder, not to the file, so these bits
  // would not block every way of writing. The test requires the export to respect them and to say
  // so.
  chmod(dir.PathOf("STATIONS.csv").c_str(), 0444);
  ToolRun run = RunTool(dir, "R", {.unprivileged = true});
  EXPECT_EQ(run.out,
            kMenu + FatalStopText(
                        {"ERROR could not write STATIONS.csv file!",
                         "STATIONS.csv is read-only: allow changes to it, then "
                         "try again.",
                         "Program exiting to allow user to correct."}));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(dir.Read("STATIONS.csv"), "read only\r\n");
  EXPECT_EQ(dir.Names(), kSheetNames);
}

TEST(ExportToolTest, WriteThatFailsPartWayLeavesTheOldSheet) {
  if (ToolIsWindows()) GTEST_SKIP() << kNoFileSizeLimit;
  for (bool sheet_exists : {true, false}) {
    ScratchDir dir;
    dir.Write("STATIONS.DB", ValidDatabase());
    if (sheet_exists) dir.Write("STATIONS.csv", "old sheet\r\n");
    // The limit is large enough for the 11 bytes of the old sheet to be copied into the history,
    // but too small for the new sheet, so the failure comes after that copy is made.
    ToolRun run = RunTool(dir, "R", {.file_size = 20000});
    // The old sheet is no export of the database: it was kept before
    // anything was written, and it stays kept. The stop has lines of its
    // own after the row of marks.
    EXPECT_EQ(run.out,
              kMenu + (sheet_exists ? KeptSheetLine("STATIONS.csv", 512) : "") +
                  kExportRun + "\n" +
                  FatalStopText(CouldNotWrite("STATIONS.csv")));
    EXPECT_EQ(run.exit_code, 1);
    if (sheet_exists) {
      EXPECT_EQ(dir.Read("STATIONS.csv"), "old sheet\r\n");
      EXPECT_EQ(dir.Read("STATIONS.history/sheet-0001-STATIONS.csv"),
                "old sheet\r\n");
      EXPECT_EQ(dir.Names(),
                (std::vector<std::string>{"STATIONS.DB", "STATIONS.csv",
                                          "STATIONS.history"}));
    } else {
      // Without an old sheet there is nothing to keep, so no history folder appears, and the part
      // already written must be gone too.
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"STATIONS.DB"});
    }
  }
}

TEST(ExportToolTest, ReplacedSheetKeepsItsPermissionBits) {
  if (ToolIsWindows()) {
    GTEST_SKIP() << "Windows files have attributes, not permission bits; "
                    "WindowsFilesTest checks that they are kept";
  }
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  dir.Write("STATIONS.csv", "old\r\n");
  // 0640 is unlike the 0644 or 0600 that a new file commonly gets, so a replacement that did not
  // copy the bits would be noticed.
  chmod(dir.PathOf("STATIONS.csv").c_str(), 0640);
  ASSERT_EQ(RunTool(dir, "RE").exit_code, 0);
  struct stat st;
  ASSERT_EQ(stat(dir.PathOf("STATIONS.csv").c_str(), &st), 0);
  // st_mode also holds the file type; the mask leaves the permission bits with setuid, setgid and
  // sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Read("STATIONS.csv"), ValidSheet());
}

TEST(ExportToolTest, SymbolicLinkStaysAndItsTargetIsReplaced) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  ASSERT_EQ(mkdir(dir.PathOf("shared").c_str(), 0755), 0);
  dir.Write("shared/sheet.csv", "old\r\n");
  // A relative target is resolved from the folder that holds the link, not from the folder the
  // program runs in.
  ASSERT_EQ(symlink("shared/sheet.csv", dir.PathOf("STATIONS.csv").c_str()), 0);
  ASSERT_EQ(RunTool(dir, "RE").exit_code, 0);
  struct stat st;
  // lstat describes the link itself, where stat would follow it and report the target. A rename
  // over the link would have left a plain file here.
  ASSERT_EQ(lstat(dir.PathOf("STATIONS.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.Read("shared/sheet.csv"), ValidSheet());
  // What the history keeps is the file the link led to, not the link.
  EXPECT_EQ(dir.Read("STATIONS.history/sheet-0001-STATIONS.csv"), "old\r\n");
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{"STATIONS.DB", "STATIONS.csv",
                                      "STATIONS.history", "shared"}));
}

}  // namespace
