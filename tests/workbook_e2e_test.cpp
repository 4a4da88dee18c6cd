// The commands on STATIONS.xlsx in the built program: the console, the
// files they leave, and the refusals that leave them alone.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tool_runner.h"
#include "workbook.h"

namespace {

// Shared way into the tool for these tests: `args` are the command line as a user would type it,
// and `dir` is where the tool finds and leaves its files. The tests then compare the returned
// run's output, exit code and, in places, peak memory.
ToolRun Command(const ScratchDir& dir, const std::vector<std::string>& args) {
  return RunToolWithArguments(dir, "", args);
}

// An export to STATIONS.xlsx where there was none: nothing is said to be
// wiped.
const std::string kExportRun =
    "Reading records from STATIONS.DB file into STATIONS.xlsx file\n" +
    std::string(512, '.') + "\n";

// The wiping line is said whether or not there was a database:
// RowsInAnyOrderImportToTheSameDatabase starts with no STATIONS.DB and still expects this whole
// text. The 512 dots match the 512 records of the database.
const std::string kImportRun =
    "Wiping the pre-existing binary file.\n"
    "\n"
    "Writing records from STATIONS.xlsx file into STATIONS.DB file\n" +
    std::string(512, '.') + "\n";

// What check, diff and the import say first of a workbook made by
// WorkbookWith(), whose stations' sheet comes after another.
const std::string kReadingStations =
    "reading the worksheet \"Stations\" of STATIONS.xlsx\n";

// A workbook of ValidSheet() whose line `number` (from 1) is `line`; the
// text "#" in it stands for `raw` in the XML, as UTF-8.
std::string WorkbookWithLine(int number, const std::string& line,
                             const std::string& raw = "#") {
  std::string rows = HeaderRowXml();
  std::vector<std::string> lines = SplitLines(ValidSheet());
  lines[number - 1] = line;
  for (int k = 0; k < kRecordCount; ++k) rows += StationRowXml(k + 2, lines[k]);
  // The swap happens once the rows are XML, so `raw` goes into the part byte for byte. The first
  // "#" in all the rows is the one replaced, so no earlier cell may hold one. With the default
  // `raw` the text stays as it is.
  if (line.find('#') != std::string::npos) rows.replace(rows.find('#'), 1, raw);
  return WorkbookWith(rows);
}

// Each step feeds the next: the exported workbook is checked, compared with the database it came
// from, then imported over a different database. The last comparisons show that the trip loses no
// byte and leaves the workbook itself alone.
TEST(WorkbookToolTest, ExportImportCheckAndDiffRoundTrip) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  ToolRun run = Command(dir, {"export", "STATIONS.xlsx"});
  EXPECT_EQ(run.out, kExportRun);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  // A missing workbook reads as an empty text here, so the next comparison fails instead of the
  // test stopping on an empty optional.
  const std::string workbook = dir.Read("STATIONS.xlsx").value_or("");
  // These four bytes are the signature that opens a zip's first local file header; an .xlsx is a
  // zip package.
  EXPECT_EQ(workbook.substr(0, 4), "PK\x03\x04");

  run = Command(dir, {"check", "STATIONS.xlsx"});
  EXPECT_EQ(run.out,
            "STATIONS.xlsx: no errors, no warnings: W imports it as it "
            "stands\n");
  // Exit codes as these tests expect them: check gives 0 for a clean sheet, 1 for warnings alone
  // and 2 for an error; diff gives 0 for no change, 1 for changes and 2 for a workbook the import
  // refuses.
  EXPECT_EQ(run.exit_code, 0);
  run = Command(dir, {"diff", "STATIONS.xlsx"});
  EXPECT_EQ(run.out, "0 of 512 stations would change\n");
  EXPECT_EQ(run.exit_code, 0);

  // With the exported database still in place, an import that wrote nothing would pass unnoticed.
  // The text "old" makes the new contents visible, and lets the test find the replaced file again
  // in the history folder.
  dir.Write("STATIONS.DB", "old");
  // Any case of .xlsx selects the workbook; only a Windows file system
  // finds STATIONS.xlsx by the other name.
  std::string name = "stations.XLSX";
  run = Command(dir, {"import", name});
  if (!ToolIsWindows()) {
    // Just the first line is compared, since the advice after it is not what this step is about.
    // The name is repeated in the case it was typed in.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "ERROR could not find stations.XLSX file!");
    EXPECT_EQ(run.exit_code, 1);
    name = "STATIONS.xlsx";
    run = Command(dir, {"import", name});
  }
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out,
            "Wiping the pre-existing binary file.\n\nWriting records "
            "from " +
                name + " file into STATIONS.DB file\n" + std::string(512, '.') +
                "\n");
  // Compared whole, so a single field that came back otherwise from the workbook would fail the
  // test.
  EXPECT_EQ(dir.Read("STATIONS.DB"), ValidDatabase());
  EXPECT_EQ(dir.Read("STATIONS.xlsx"), workbook);
  EXPECT_EQ(dir.Read("STATIONS.history/0001.DB"), "old");
  // The full list of names also shows that neither the export nor the import leaves a temporary
  // file behind.
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{"STATIONS.DB", "STATIONS.history",
                                      "STATIONS.xlsx"}));
}

// The export says it wipes a workbook only when there was one; the CSV
// export says it wipes its sheet always, there or not.
TEST(WorkbookToolTest, ExportSaysItWipesOnlyAWorkbookThatWasThere) {
  struct Case {
    std::string sheet;
    bool there;
    std::string wiping;  // The line said first, or "".
  };
  const std::string csv_wiping = "Wiping the pre-existing .csv file.\n\n";
  const std::string xlsx_wiping = "Wiping the pre-existing .xlsx file.\n\n";
  const std::vector<Case> cases = {
      {"STATIONS.xlsx", false, ""},
      {"STATIONS.xlsx", true, xlsx_wiping},
      {"STATIONS.csv", false, csv_wiping},
      {"STATIONS.csv", true, csv_wiping},
  };
  // Each case gets a folder of its own, so a sheet exported for one case cannot count as already
  // there in the next.
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("STATIONS.DB", ValidDatabase());
    // What was there is the export's own sheet, which is replaced without
    // being kept, so the wiping line is the first said.
    if (c.there) {
      // An assertion rather than an expectation: if this first export fails there is no earlier
      // sheet, and the run below would test the wrong case.
      ASSERT_EQ(Command(dir, {"export", c.sheet}).exit_code, 0) << c.sheet;
    }
    const ToolRun run = Command(dir, {"export", c.sheet});
    EXPECT_EQ(run.out, c.wiping +
                           "Reading records from STATIONS.DB file "
                           "into " +
                           c.sheet + " file\n" + std::string(512, '.') + "\n")
        << c.sheet << (c.there ? " there" : " not there");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(dir.Names(), WithBases({"STATIONS.DB", c.sheet}));
  }
}

// Shows that the import places a station by the port and position in its row, not by where the row
// stands. The result must equal the database of the unsorted sheet.
TEST(WorkbookToolTest, RowsInAnyOrderImportToTheSameDatabase) {
  // A spreadsheet sorted on its label column: the rows are in another
  // order, each still naming its station in columns A and B.
  std::vector<std::string> lines = SplitLines(ValidSheet());
  // A stable sort keeps lines with equal keys in their former order, so the workbook is the same
  // on each run.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) {
                     return a.substr(a.find(',', 4)) < b.substr(b.find(',', 4));
                   });
  std::string rows = HeaderRowXml();
  // Row numbers run on from 2 in the sorted order, so row k + 2 need no longer hold station k;
  // columns A and B alone say which station it is.
  for (int k = 0; k < kRecordCount; ++k) rows += StationRowXml(k + 2, lines[k]);
  ScratchDir dir;
  dir.Write("STATIONS.xlsx", WorkbookWith(rows));
  ToolRun run = Command(dir, {"import", "STATIONS.xlsx"});
  EXPECT_EQ(run.out, kReadingStations + kImportRun);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.Read("STATIONS.DB"), ValidDatabase());
}

// The same loss is told twice, by check as a warning with exit code 1 and by the import as a
// WARNING line with exit code 0: a character that cannot be stored does not stop the import.
TEST(WorkbookToolTest, CharacterTheTableCannotHoldIsToldAndStoredAsAMark) {
  ScratchDir dir;
  const std::string line =
      SplitLines(EditLine(ValidSheet(), 14, {{4, "Station #"}}))[13];
  // The three bytes are the UTF-8 form of U+5317: E5 gives 5, 8C gives 0C and 97 gives 17, and 5
  // << 12 | 0C << 6 | 17 in hexadecimal is 5317.
  dir.Write("STATIONS.xlsx", WorkbookWithLine(14, line, "\xE5\x8C\x97"));
  ToolRun run = Command(dir, {"check", "STATIONS.xlsx"});
  EXPECT_EQ(
      run.out,
      kReadingStations +
          "STATIONS.xlsx:15: warning: Label1 (D15) holds the character "
          "U+5317, which the station table cannot hold; W stores '?' in "
          "its place\n"
          "STATIONS.xlsx: 0 errors, 1 warning: W imports it with changes\n");
  EXPECT_EQ(run.exit_code, 1);
  run = Command(dir, {"import", "STATIONS.xlsx"});
  EXPECT_EQ(
      run.out,
      kReadingStations +
          "WARNING STATIONS.xlsx row 15: Label1 (D15) holds the character "
          "U+5317, which the station table cannot hold; W stores '?' in "
          "its place\n" +
          kImportRun);
  EXPECT_EQ(run.exit_code, 0);
  const std::string db = dir.Read("STATIONS.DB").value_or("");
  // The size must hold before the line below cuts a piece out: substr() throws when its start lies
  // past the end.
  ASSERT_EQ(db.size(), 512u * 196);
  EXPECT_EQ(db.substr(13 * 196 + 10, 9), "Station ?");
}

TEST(WorkbookToolTest, DiffNamesTheRowOfEachChange) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  const std::string line =
      SplitLines(EditLine(ValidSheet(), 14, {{8, "offline"}}))[13];
  dir.Write("STATIONS.xlsx", WorkbookWithLine(14, line));
  // Guards the premise: if the valid sheet already said "offline" there, diff would rightly find
  // no change and the expectations below would mislead.
  ASSERT_EQ(Field(14, 8), "online");
  ToolRun run = Command(dir, {"diff", "STATIONS.xlsx"});
  EXPECT_EQ(run.out,
            kReadingStations +
                "row 15 (port 1, position 13): OnLine: online -> offline\n"
                "1 of 512 stations would change\n");
  EXPECT_EQ(run.exit_code, 1);
}

TEST(WorkbookToolTest, DuplicatesAreRefusedByRow) {
  std::vector<std::string> lines = SplitLines(ValidSheet());
  const std::string line = "1,9" + lines[2].substr(lines[2].find(',', 2));
  ScratchDir dir;
  dir.Write("STATIONS.xlsx", WorkbookWithLine(10, line));
  dir.Write("STATIONS.DB", "old");
  ToolRun run = Command(dir, {"import", "STATIONS.xlsx"});
  // The search starts past the reading line, so the text compared ends at the second line break:
  // the reading line and the error, without the advice that follows.
  EXPECT_EQ(
      run.out.substr(0, run.out.find('\n', kReadingStations.size())),
      kReadingStations +
          "ERROR duplicate UserId/Bed combination in row 4 with row 11 of "
          "STATIONS.xlsx");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(dir.Read("STATIONS.DB"), "old");
}

// Both cases break the rule of one row for each station. check and the import word the same cause
// differently, and both must name the export command that gives a fresh workbook.
TEST(WorkbookToolTest, MissingOrCopiedRowStopsWithAWayBackToTheWorkbook) {
  const std::vector<std::string> lines = SplitLines(ValidSheet());
  // `check` is one line looked for in check's output; `stop` and `advice` are the import's error
  // and the line after it.
  struct Case {
    const char* name;
    int row_left_out;     // The station row (from 2) not written, or 0.
    int row_given_twice;  // The station row written twice, or 0.
    std::string check, stop, advice;
  };
  const Case cases[] = {
      {"a row deleted", 20, 0,
       "STATIONS.xlsx: error: no row for port 1, position 18 (a deleted or "
       "cleared row?): put it back, or export afresh with stationedit "
       "export STATIONS.xlsx and make the edit again",
       "ERROR no row for port 1, position 18 in STATIONS.xlsx",
       "Put the deleted or cleared row back, or export afresh with "
       "stationedit export STATIONS.xlsx and make the edit again, then try "
       "again."},
      {"a row copied", 0, 9,
       "STATIONS.xlsx:10: error: port 1, position 7 is in rows 9 and 10 (a "
       "copied row?): remove the one given twice, or export afresh with "
       "stationedit export STATIONS.xlsx and make the edit again",
       "ERROR port 1, position 7 is in rows 9 and 10 of STATIONS.xlsx",
       "Remove the row given twice, or export afresh with stationedit "
       "export STATIONS.xlsx and make the edit again, then try again."},
  };
  for (const Case& c : cases) {
    std::string rows = HeaderRowXml();
    // `row` counts the rows written, while k + 2 is the row a station has in the full sheet. They
    // part at the change, as in a spreadsheet program: with row 20 left out, the next station
    // moves up into row 20, so the numbers show no gap and the error can name only port 1,
    // position 18.
    int row = 2;
    for (int k = 0; k < kRecordCount; ++k) {
      if (k + 2 == c.row_left_out) continue;
      rows += StationRowXml(row++, lines[k]);
      // The copy goes directly below the original: station 7 is written in rows 9 and 10, and
      // check reports the second of them.
      if (k + 2 == c.row_given_twice) rows += StationRowXml(row++, lines[k]);
    }
    ScratchDir dir;
    dir.Write("STATIONS.xlsx", WorkbookWith(rows));
    dir.Write("STATIONS.DB", "old");
    ToolRun run = Command(dir, {"check", "STATIONS.xlsx"});
    // Only looked for within the output, so other lines of check may stand around it; the import's
    // output below is compared whole.
    EXPECT_NE(run.out.find(c.check + "\n"), std::string::npos)
        << c.name << ":\n"
        << run.out;
    run = Command(dir, {"import", "STATIONS.xlsx"});
    EXPECT_EQ(run.out, "reading the worksheet \"Stations\" of STATIONS.xlsx\n" +
                           c.stop + "\n" + c.advice +
                           "\nProgram exiting to allow user to correct.\n")
        << c.name;
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(dir.Read("STATIONS.DB"), "old") << c.name;
  }
}

// Each case must be stopped by a different check, so `cause` is matched in full. The import and
// check have to give the same cause, with exit codes 1 and 2, and the database stays as it was.
TEST(WorkbookToolTest, ForeignOrHostileFilesStopWithTheirCause) {
  // 16 MiB of spaces as the worksheet: a zip of about 16 kB.
  const std::string bomb =
      ZipOf({{"xl/workbook.xml",
              std::string("<workbook xmlns=\"") + kSpreadsheetMlNamespace +
                  "\" xmlns:r=\"" + kRelationshipsNamespace +
                  "\"><sheets><sheet name=\"Stations\" r:id=\"rId1\"/></sheets>"
                  "</workbook>"},
             {"xl/_rels/workbook.xml.rels",
              std::string("<Relationships xmlns=\"") +
                  kPackageRelationshipsNamespace +
                  "\"><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                  "Target=\"s.xml\"/></Relationships>"},
             {"xl/s.xml", std::string(16 << 20, ' ')}});
  // 400000 entries of 5 bytes are 2000000 bytes, just under the 2 MiB (2097152 bytes) that a part
  // may unpack to. The case therefore gets past the limit on size and meets the one on the number
  // of texts.
  std::string many_texts;
  for (int i = 0; i < 400000; ++i) many_texts += "<si/>";
  struct Case {
    const char* what;
    std::string bytes;
    std::string cause;
  };
  const Case cases[] = {
      {"CSV under the name", ValidSheet(),
       "it is not a zip file, as a spreadsheet's .xlsx is"},
      {"zip bomb", bomb,
       "its part xl/s.xml would unpack to 16777216 bytes, more than the 2 MiB "
       "a sheet of stations can need"},
      {"shared texts past the budget", WorkbookWith(ValidRowsXml(), many_texts),
       "its part xl/texts.xml has far more cells or texts than a sheet of "
       "stations"},
      {"DOCTYPE",
       WorkbookWith("<!DOCTYPE x [<!ENTITY a \"b\">]>" + ValidRowsXml()),
       "its part xl/worksheets/stations.xml declares a DOCTYPE or entities, "
       "which no spreadsheet program writes"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("STATIONS.xlsx", c.bytes);
    dir.Write("STATIONS.DB", "old");
    ToolRun run = Command(dir, {"import", "STATIONS.xlsx"});
    EXPECT_EQ(run.out,
              "ERROR could not read STATIONS.xlsx file!\n"
              "STATIONS.xlsx is no sheet of stations as W reads it: " +
                  c.cause +
                  ".\n"
                  "Program exiting to allow user to correct.\n")
        << c.what;
    EXPECT_EQ(run.exit_code, 1) << c.what;
    EXPECT_EQ(dir.Read("STATIONS.DB"), "old") << c.what;
    // No STATIONS.history appears either: a refused import stops before it keeps a copy of the old
    // database.
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"STATIONS.DB", "STATIONS.xlsx"}));
    // The bomb's worksheet alone is 16 MiB, so a peak below that shows it was never held unpacked
    // in memory. A sanitizer's own bookkeeping would swamp the figure, so those builds do not
    // check it.
    if (!ToolIsWindows() && !kSanitized) {
      EXPECT_LT(run.max_rss_kb, 16 * 1024) << c.what;
    }
    run = Command(dir, {"check", "STATIONS.xlsx"});
    EXPECT_EQ(
        run.out,
        "STATIONS.xlsx: error: W cannot read it as a sheet of stations: " +
            c.cause + "\nSTATIONS.xlsx: 1 error, 0 warnings\n")
        << c.what;
    EXPECT_EQ(run.exit_code, 2) << c.what;
  }
}

// Guards against a tool that hangs: opening a FIFO to read normally waits for a writer, and none
// comes here, while /dev/zero never reaches an end. The tool has to see what kind of file it is
// before it reads.
TEST(WorkbookToolTest, WorkbookThatIsAPipeOrADeviceIsNotRead) {
  // A FIFO and a device node are no files Windows has in a folder.
  if (ToolIsWindows()) GTEST_SKIP() << "no FIFO or device in a Windows folder";
  for (const bool fifo : {true, false}) {
    ScratchDir dir;
    dir.Write("STATIONS.DB", "old");
    const std::string workbook = dir.PathOf("STATIONS.xlsx");
    if (fifo) {
      ASSERT_EQ(mkfifo(workbook.c_str(), 0644), 0);
    } else {
      // A link needs no privileges, as making a device node would. It also requires the tool to
      // judge what the link leads to, not the link itself.
      ASSERT_EQ(symlink("/dev/zero", workbook.c_str()), 0);
    }
    ToolRun run = Command(dir, {"check", "STATIONS.xlsx"});
    EXPECT_EQ(run.out,
              "STATIONS.xlsx: error: could not read STATIONS.xlsx file: "
              "STATIONS.xlsx is not a plain file (a device, a pipe or a loop "
              "of links): move it away, then try again.\n"
              "STATIONS.xlsx: 1 error, 0 warnings\n")
        << fifo;
    EXPECT_EQ(run.exit_code, 2) << fifo;
    run = Command(dir, {"import", "STATIONS.xlsx"});
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "ERROR could not read STATIONS.xlsx file!")
        << fifo;
    EXPECT_EQ(run.exit_code, 1) << fifo;
    EXPECT_EQ(dir.Read("STATIONS.DB"), "old") << fifo;
  }
}

TEST(WorkbookToolTest, WorkbookTooLargeIsNotReadAtAll) {
  ScratchDir dir;
  // The zip signature in front matters: without it the file could be refused as no zip at all. At
  // 3 MiB and 4 bytes it is past the limit of 2 MiB, so the size has to be the cause given.
  dir.Write("STATIONS.xlsx", "PK\x03\x04" + std::string(3 << 20, 'x'));
  ToolRun run = Command(dir, {"check", "STATIONS.xlsx"});
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "STATIONS.xlsx: error: W cannot read it as a sheet of stations: it "
            "is larger than 2 MiB, far more than a workbook of 512 stations "
            "needs (pictures or other sheets in it?): export it again");
  EXPECT_EQ(run.exit_code, 2);
  if (!ToolIsWindows() && !kSanitized) {
    EXPECT_LT(run.max_rss_kb, 16 * 1024);
  }
}

// A folder under the workbook's name stops both directions. The export must not replace it, and
// the import says that it could not read the name rather than that it could not find it.
TEST(WorkbookToolTest, ExportMeetsTheSameNeighboursAsTheCsvExport) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  ASSERT_EQ(mkdir(dir.PathOf("STATIONS.xlsx").c_str(), 0755), 0);
  ToolRun run = Command(dir, {"export", "STATIONS.xlsx"});
  EXPECT_EQ(run.out,
            "ERROR could not write STATIONS.xlsx file!\n"
            "STATIONS.xlsx is a folder, not a file: move it away, then try "
            "again.\n"
            "Program exiting to allow user to correct.\n");
  EXPECT_EQ(run.exit_code, 1);
  run = Command(dir, {"import", "STATIONS.xlsx"});
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "ERROR could not read STATIONS.xlsx file!");
  EXPECT_EQ(dir.Read("STATIONS.DB"), ValidDatabase());
}

// Runs `command`; its standard output and its exit status (-1 when it was
// not started or did not exit).
std::string Output(const std::vector<std::string>& command, int& status) {
  // Made before fork(), so the child has little left to do but redirect its output and call Run().
  const Exec exec(command);
  int out[2];
  // Set first, so a pipe that cannot be made, or a child ended by a signal, leaves -1 behind.
  status = -1;
  if (pipe(out) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    // The child writes its standard output into the pipe. Both original ends are then closed, as
    // descriptor 1 is the one copy the command needs; its standard error still goes where the
    // test's does.
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    exec.Run();
    // Reached only when Run() comes back, that is, when the command could not be started. _exit()
    // skips the exit handlers and the stdio buffers copied from the test process, which exit()
    // would run and flush a second time. 127 is what a shell gives for a command not found.
    _exit(127);
  }
  // The parent has to close its own writing end before it reads: while any copy stays open, read()
  // never reports the end and the loop below would wait forever.
  close(out[1]);
  std::string text;
  char buffer[4096];
  // Reads to the end before waiting for the child. In the other order, a command that prints more
  // than the pipe holds would block on its write and never exit. One read() may bring only part of
  // the output, so the parts are joined.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  if (WIFEXITED(wait_status)) status = WEXITSTATUS(wait_status);
  return text;
}

// A database whose texts hold what real installations hold and other
// programs have shown otherwise: labels padded with NULs (as every label of
// ValidDatabase() is), DEL, a C1 character, Latin-1 letters, XML's own
// characters, spaces at either end, a TAB. (Not a control character but
// TAB and LF, nor a text that reads as an _xHHHH_ escape: XML cannot hold
// the one, and Excel would decode the other, so both are escaped, and
// xlsx2csv shows escapes as they are written.)
std::string DatabaseOfOddTexts() {
  std::string db = ValidDatabase();
  // Writes a text straight into a label of record `index`, past the tool's own checks. The field
  // is cleared first so that nothing of a longer old label remains behind the new text, which must
  // not exceed kLabelSize bytes.
  const auto set = [&db](int index, size_t offset, std::string_view text) {
    char* field = db.data() + size_t{kRecordSize} * index + offset;
    std::memset(field, 0, kLabelSize);
    std::memcpy(field, text.data(), text.size());
  };
  // The offsets come from the record's own declaration, so these texts stay in the right fields if
  // its layout changes.
  const size_t label1 = offsetof(StationRecord, Label1);
  const size_t label2 = offsetof(StationRecord, Label2);
  set(0, label1, "DEL\x7F NEL\x85");
  set(0, label2, "Z\xFCrich \xC6\xF8\xE5");
  set(1, label1, "A & <B> \"q\" 'a'");
  set(1, label2, "  LEADING");
  set(2, label1, "TRAILING   ");
  set(2, label2, "TAB\tIN");
  set(3, label2, "\xA0NBSP\xA0");
  return db;
}

// Other programs read in the export what the CSV export holds: openpyxl,
// LibreOffice and Debian's xlsx2csv, each a reader of its own.
TEST(WorkbookToolTest, OtherProgramsReadTheTextsOfTheCsvSheet) {
  if (ToolIsWindows()) GTEST_SKIP() << "the other programs are Linux's";
  ScratchDir dir;
  dir.Write("STATIONS.DB", DatabaseOfOddTexts());
  // Both sheets come from the same database, so a difference found below lies in how a program
  // reads the workbook, not in the data.
  ASSERT_EQ(Command(dir, {"export", "STATIONS.xlsx"}).exit_code, 0);
  ASSERT_EQ(Command(dir, {"export", "STATIONS.csv"}).exit_code, 0);
  const std::string script =
      std::string(STATIONEDIT_SOURCE_DIR) + "/tests/other_readers.py";
  struct Reader {
    const char* name;
    const char* check;  // A shell command that succeeds where it is.
    const char* package;
  };
  // Counts the readers really compared: one that is missing is passed over with a note, and when
  // all are missing the test is reported as skipped, not as passed.
  int checked = 0;
  for (const Reader& reader :
       {Reader{"openpyxl", "/usr/bin/python3 -c 'import openpyxl'",
               "python3-openpyxl"},
        Reader{"libreoffice", "command -v soffice", "libreoffice-calc-nogui"},
        Reader{"xlsx2csv", "command -v xlsx2csv", "xlsx2csv"}}) {
    if (std::system((std::string(reader.check) + " >/dev/null 2>&1").c_str()) !=
        0) {
      std::printf("%s is not installed (Debian package %s): not compared\n",
                  reader.name, reader.package);
      continue;
    }
    int status = 0;
    // The script is given the reader's name, the workbook, the CSV sheet and a scratch path of
    // that reader's own. It must print nothing and exit with 0 when the two sheets agree, so
    // whatever it prints becomes the failure message.
    const std::string differences =
        Output({"/usr/bin/python3", script, reader.name,
                dir.PathOf("STATIONS.xlsx"), dir.PathOf("STATIONS.csv"),
                dir.PathOf(std::string("scratch-") + reader.name)},
               status);
    EXPECT_EQ(differences, "") << reader.name;
    EXPECT_EQ(status, 0) << reader.name;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "none of the other programs is installed";
}

// check's promise on workbooks saved by openpyxl after a cell is retyped
// (tests/openpyxl_promise.py): check exits 0 exactly when the import stores
// the text typed.
TEST(WorkbookToolTest, CheckIsCleanExactlyWhenWStoresWhatOpenpyxlSaved) {
  if (ToolIsWindows()) GTEST_SKIP() << "openpyxl is Linux's";
  if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) {
    GTEST_SKIP() << "openpyxl is not installed for /usr/bin/python3 (Debian "
                    "package python3-openpyxl)";
  }
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  int status = 0;
  // The script runs the tool itself, so it is handed the tool's command and the folder that holds
  // the sample database.
  const std::string out = Output(
      {"/usr/bin/python3",
       std::string(STATIONEDIT_SOURCE_DIR) + "/tests/openpyxl_promise.py",
       ToolCommand().front(), dir.path()},
      status);
  // Cuts out the last line. The search starts two from the end to step over the final line break:
  // in "a\nb\n" it finds the break after "a" and leaves "b\n". With a single line nothing is
  // found, and adding 1 to npos gives 0, the whole text.
  const std::string summary = out.substr(out.rfind('\n', out.size() - 2) + 1);
  EXPECT_NE(summary.find("cells retyped by openpyxl"), std::string::npos)
      << out;
  // Only the part from the last comma on is fixed; the count of cells before it may change with
  // the script.
  EXPECT_EQ(summary.substr(summary.rfind(',')), ", 0 surprises\n") << out;
  EXPECT_EQ(status, 0);
}

// Unlike WorkbookWith(), this puts no other sheet before the stations, so the tests that use it
// expect no "reading the worksheet" line.
std::string OneSheetWorkbook(const std::string& rows,
                             const std::string& styles = "") {
  WorkbookParts book;
  book.sheets = {{"Stations", rows}};
  book.styles = styles;
  return WorkbookOf(book);
}

// Excel's "Move or Copy > Create a copy", the copy edited: every command
// names the worksheet it reads and the copy it does not; W cannot tell
// which was edited and refuses, and diff says which it compared.
TEST(WorkbookToolTest, CopiedSheetIsNamedByEveryCommand) {
  std::vector<std::string> lines = SplitLines(ValidSheet());
  std::string edited = HeaderRowXml();
  lines[13] = SplitLines(EditLine(ValidSheet(), 14, {{4, "EDITED"}}))[13];
  for (int k = 0; k < kRecordCount; ++k) {
    edited += StationRowXml(k + 2, lines[static_cast<size_t>(k)]);
  }
  WorkbookParts book;
  // The untouched sheet comes first and is the one W reads, so the edit sits in the copy that
  // would be ignored without a word.
  book.sheets = {{"Stations", ValidRowsXml()}, {"Stations (2)", edited}};
  ScratchDir dir;
  dir.Write("STATIONS.xlsx", WorkbookOf(book));
  dir.Write("STATIONS.DB", ValidDatabase());
  const std::string reading =
      "reading the worksheet \"Stations\" of STATIONS.xlsx\n";
  const std::string copy =
      "STATIONS.xlsx: error: its sheet \"Stations (2)\" holds stations too, "
      "1 of them otherwise than the worksheet \"Stations\", which W reads: "
      "delete the sheet that was not edited, or copy its edits into the "
      "other\n";
  ToolRun run = Command(dir, {"check", "STATIONS.xlsx"});
  EXPECT_EQ(run.out, reading + copy +
                         "STATIONS.xlsx: 1 error, 0 warnings: W refuses it\n");
  EXPECT_EQ(run.exit_code, 2);
  run = Command(dir, {"diff", "STATIONS.xlsx"});
  // Zero changes is true of the sheet that was read, but the edit is in the other one. The exit
  // code is therefore 2 and not 0, so a script cannot take this for a workbook with nothing to
  // import.
  EXPECT_EQ(run.out, reading + copy + "0 of 512 stations would change\n");
  EXPECT_EQ(run.exit_code, 2);  // W refuses it.
  const std::vector<std::string> stop = {
      "ERROR STATIONS.xlsx holds two sheets of stations, \"Stations (2)\" and "
      "the one W reads, and they differ in 1 station!",
      "W reads the worksheet \"Stations\", not \"Stations (2)\": delete the "
      "sheet that was not edited, or copy its edits into the other, save, "
      "then try again.",
      "Program exiting to allow user to correct."};
  run = Command(dir, {"import", "STATIONS.xlsx"});
  EXPECT_EQ(run.out,
            reading + stop[0] + "\n" + stop[1] + "\n" + stop[2] + "\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(dir.Read("STATIONS.DB"), ValidDatabase());
  // With the copy that was not edited deleted, W imports the edit.
  book.sheets = {{"Stations", edited}};
  dir.Write("STATIONS.xlsx", WorkbookOf(book));
  run = Command(dir, {"import", "STATIONS.xlsx"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  // The edit is now in the only sheet, so the stored database has to differ from the one it
  // replaced.
  EXPECT_NE(dir.Read("STATIONS.DB"), ValidDatabase());

  // The stations' sheet renamed, and a sheet of notes first: W reads the
  // first, and says so.
  book.sheets = {{"Notes", TextRowXml(1, "ring 2 moved")},
                 {"North", ValidRowsXml()}};
  dir.Write("STATIONS.xlsx", WorkbookOf(book));
  // "North" holds valid stations but is not searched for: with no sheet named "Stations" the first
  // one is read, and its cell A1 is no header.
  run = Command(dir, {"check", "STATIONS.xlsx"});
  EXPECT_EQ(run.out,
            "STATIONS.xlsx: error: W cannot read it as a sheet of stations: "
            "cell A1 of its sheet \"Notes\" holds \"ring 2 moved\" where the "
            "header Port belongs: the columns are not those of a sheet of "
            "stations\n"
            "STATIONS.xlsx: 1 error, 0 warnings\n");
  EXPECT_EQ(run.exit_code, 2);
}

// A title above the header: check, diff and the import name the rows as
// the spreadsheet program shows them, and W stores what it stores of the
// same sheet without the title.
TEST(WorkbookToolTest, TitleAboveTheHeaderIsToldAndPassedOver) {
  std::vector<std::string> lines = SplitLines(ValidSheet());
  lines[17] =
      SplitLines(EditLine(ValidSheet(), 18, {{3, "12000"}, {4, "EDITED"}}))[17];
  std::string with_title = TextRowXml(1, "Installation North, ward 3");
  std::string without_title;
  for (int k = 0; k < kRecordCount; ++k) {
    with_title += StationRowXml(k + 3, lines[static_cast<size_t>(k)]);
    without_title += StationRowXml(k + 2, lines[static_cast<size_t>(k)]);
  }
  // The title and the station rows are already joined, with row 2 left free; the header goes in
  // directly before row 3, as the rows must stand in ascending order.
  with_title.insert(with_title.find("<row r=\"3\""), HeaderRowXml("", 2));
  ScratchDir plain;
  plain.Write("STATIONS.xlsx",
              OneSheetWorkbook(HeaderRowXml() + without_title));
  plain.Write("STATIONS.DB", "old");
  // This import of the sheet without a title gives the reference database for the comparison at
  // the end.
  ASSERT_EQ(Command(plain, {"import", "STATIONS.xlsx"}).exit_code, 0);

  ScratchDir dir;
  dir.Write("STATIONS.xlsx", OneSheetWorkbook(with_title));
  dir.Write("STATIONS.DB", ValidDatabase());
  const std::string title =
      "the header is in row 2 of its sheet \"Stations\"; rows above it are "
      "not read\n";
  const std::string cut =
      "UserId (C20) \"12000\" is longer than 4 characters; W keeps "
      "\"1200\"\n";
  ToolRun run = Command(dir, {"check", "STATIONS.xlsx"});
  EXPECT_EQ(run.out, "STATIONS.xlsx: warning: " + title +
                         "STATIONS.xlsx:20: warning: " + cut +
                         "STATIONS.xlsx: 0 errors, 2 warnings: W imports it "
                         "with changes\n");
  EXPECT_EQ(run.exit_code, 1);
  run = Command(dir, {"diff", "STATIONS.xlsx"});
  EXPECT_EQ(run.out,
            "row 20 (port 1, position 17): UserId: " + Quoted(Field(18, 3)) +
                " -> \"1200\"\n"
                "row 20 (port 1, position 17): Label1: " +
                Quoted(Field(18, 4)) +
                " -> \"EDITED\"\n"
                "1 of 512 stations would change\n");
  EXPECT_EQ(run.exit_code, 1);
  run = Command(dir, {"import", "STATIONS.xlsx"});
  EXPECT_EQ(run.out, "WARNING STATIONS.xlsx: " + title +
                         "WARNING STATIONS.xlsx row 20: " + cut + kImportRun);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.Read("STATIONS.DB"), plain.Read("STATIONS.DB"));
}

// A date, a truth value Calc saved as a formula, and a number in a UserId:
// check names the value shown (a date as a date) and what W stores of it,
// which is what the import then stores.
TEST(WorkbookToolTest, DatesAndTruthValuesAreToldAsWStoresThem) {
  // Cell format 1 is a date's.
  const std::string styles =
      "<numFmts count=\"1\"><numFmt numFmtId=\"165\" "
      "formatCode=\"yyyy\\-mm\\-dd\"/></numFmts><cellXfs count=\"2\"><xf "
      "numFmtId=\"0\"/><xf numFmtId=\"165\"/></cellXfs>";
  std::string rows = ValidRowsXml();
  // Style 1 is the second entry of cellXfs, counted from 0, which makes this number a date. Day
  // 45292 of the spreadsheet calendar is 2024-01-01, so 45293 is 2024-01-02.
  rows = WithCell(rows, "C20", "<c r=\"C20\" s=\"1\" t=\"n\"><v>45293</v></c>");
  // The cell holds 1 with the type of a truth value, so it is read as "TRUE"; Bed1 has room for
  // one character and keeps "T".
  rows = WithCell(rows, "F21",
                  "<c r=\"F21\" s=\"0\" t=\"b\"><f aca=\"false\">TRUE()</f>"
                  "<v>1</v></c>");
  rows = WithCell(rows, "C22", "<c r=\"C22\" s=\"0\" t=\"n\"><v>12000</v></c>");
  ScratchDir dir;
  dir.Write("STATIONS.xlsx", OneSheetWorkbook(rows, styles));
  dir.Write("STATIONS.DB", ValidDatabase());
  // Each of the three cells gives two warnings, first what the value is read as and then what is
  // cut off, which makes the six that check counts. The lines start with the bare row number so
  // that both commands' forms can be made from them.
  const std::string warnings =
      "20: UserId (C20) is the date 2024-01-02 (stored as the number 45293), "
      "not text; W reads it as \"45293\" and stores \"4529\" (format the cell "
      "as text and type the value again)\n"
      "20: UserId (C20) \"45293\" is longer than 4 characters; W keeps "
      "\"4529\"\n"
      "21: Bed1 (F21) is a formula (TRUE()); W reads the value it last "
      "showed, \"TRUE\", and stores \"T\"\n"
      "21: Bed1 (F21) \"TRUE\" has more than one character; W keeps \"T\"\n"
      "22: UserId (C22) is the number 12000, not text; W reads it as "
      "\"12000\" and stores \"1200\" (a spreadsheet program drops the "
      "leading zeros of a number: format the cell as text and type it "
      "again)\n"
      "22: UserId (C22) \"12000\" is longer than 4 characters; W keeps "
      "\"1200\"\n";
  // Turns "20: text" into "STATIONS.xlsx:20: warning: text" for check when `start` is empty, and
  // into `start` + "20: text" for the import. The last line of `warnings` must end in a line break
  // too: without one, find() gives npos, `end` becomes 0 and the loop would not finish.
  const auto each_line = [&](const std::string& start) {
    std::string out;
    for (size_t at = 0; at < warnings.size();) {
      const size_t end = warnings.find('\n', at) + 1;
      const std::string line = warnings.substr(at, end - at);
      // The first ": " ends the row number; any later one belongs to the message and is kept.
      const size_t colon = line.find(": ");
      out += start.empty() ? "STATIONS.xlsx:" + line.substr(0, colon) +
                                 ": warning: " + line.substr(colon + 2)
                           : start + line.substr(0, colon) + ": " +
                                 line.substr(colon + 2);
      at = end;
    }
    return out;
  };
  ToolRun run = Command(dir, {"check", "STATIONS.xlsx"});
  EXPECT_EQ(run.out, each_line("") +
                         "STATIONS.xlsx: 0 errors, 6 warnings: W imports it "
                         "with changes\n");
  EXPECT_EQ(run.exit_code, 1);
  run = Command(dir, {"import", "STATIONS.xlsx"});
  EXPECT_EQ(run.out, each_line("WARNING STATIONS.xlsx row ") + kImportRun);
  EXPECT_EQ(run.exit_code, 0);
  const std::string db = dir.Read("STATIONS.DB").value_or("");
  ASSERT_EQ(db.size(), 512u * 196);
  // Row 20 is record 18, as the header and counting from 0 take off two. UserId starts at byte 5
  // of a record, so it is read at 18 * 196 + 5 = 3533; Bed1 is at byte 44. The bytes must be the
  // shortened values that the warnings promised.
  EXPECT_EQ(db.substr(18 * 196 + 5, 4), "4529");
  EXPECT_EQ(db.substr(19 * 196 + 44, 1), "T");
  EXPECT_EQ(db.substr(20 * 196 + 5, 4), "1200");
}

}  // namespace
