// A sheet file of another kind, or one that W would misread as a whole,
// met by every command: each says what the file is and what to do, exit
// statuses as ever, and nothing is written.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tool_runner.h"

namespace {

// Runs one command of the program with no keys typed. The tests put a file of the wrong kind under
// a sheet's name and send it through the commands. A check or diff reports the finding and exits
// with 2, while an import, by command or by menu key, stops with its error text and exits with 1.
// Each reason is written once per case and reused in the expected texts, which holds the commands
// to the same wording. The files are read back afterwards to show that nothing was written.
ToolRun Command(const ScratchDir& dir, const std::vector<std::string>& args) {
  return RunToolWithArguments(dir, "", args);
}

TEST(FileKindsTest, EachCommandSaysWhatTheFileIsAndWritesNothing) {
  std::ostringstream marks;
  std::string workbook;
  // The workbook is made by the program's own export, so it is a valid one; only its name,
  // STATIONS.csv, is wrong. The text written to `marks` is not looked at.
  ExportWorkbook(ValidDatabase(), workbook, marks);
  const std::string v = ValidSheet();
  std::string utf16 = "\xFF\xFE";
  // FF FE marks UTF-16 with the low byte first, so an ASCII character becomes its own byte
  // followed by a zero. The pair is built as a braced list because a C string would lose the NUL.
  for (char c : v) utf16 += std::string{c, '\0'};
  // Every field that holds a space in double quotes, as Gnumeric saves.
  std::string quoted;
  for (const std::string& line : SplitLines(v)) {
    std::string fields;
    size_t start = 0;
    // The loop ends after the field for which no further comma is found. There `end` is npos, and
    // substr cuts the oversized length down to the rest of the line, so the last field is kept
    // even when empty. The step then wraps `start` to 0, which no longer matters.
    for (size_t end = 0; end != std::string::npos; start = end + 1) {
      end = line.find(',', start);
      const std::string field = line.substr(start, end - start);
      // The comma goes in front of each field but the first. For example, 1,WEST WING,A becomes
      // 1,"WEST WING",A: only the field with a space gets quotes.
      fields += (start > 0 ? "," : "") +
                (field.find(' ') != std::string::npos ? '"' + field + '"'
                                                      : field);
    }
    quoted += fields + "\r\n";
  }
  struct Case {
    const char* name;
    std::string bytes;
    std::string why;  // What the file is, and what to do.
    // Kinds that are recognised from the file as a whole leave this empty; quotes are found in a
    // particular line, so that case adds ":1" after the file name.
    std::string where = "";  // The line it is seen in.
  };
  // Old workbooks and those saved with a password begin with the same eight bytes, so the message
  // has to name both.
  const Case cases[] = {
      {"an Excel workbook", workbook,
       "it is an Excel workbook, not CSV text: name it STATIONS.xlsx, or "
       "save it as \"CSV (Comma delimited)\" in the spreadsheet program"},
      {"an old Excel file",
       std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) +
           std::string(504, '\0'),
       "it is an Excel workbook of the old format (.xls) or one saved with a "
       "password, not CSV text: save it as \"CSV (Comma delimited)\" in the "
       "spreadsheet program, or as an Excel workbook (.xlsx) without a "
       "password named STATIONS.xlsx"},
      {"UTF-16 text", utf16,
       "it is UTF-16 text (\"Unicode text\"), not CSV text as W reads it: "
       "save it as \"CSV (Comma delimited)\" in the spreadsheet program"},
      {"fields in double quotes", quoted,
       "its fields are in double quotes (as some programs save CSV), which W "
       "would keep as part of each field: save it again as CSV without "
       "quotes around text fields (in LibreOffice, clear \"Quote all text "
       "cells\"), or use STATIONS.xlsx (export it with \"stationedit export "
       "STATIONS.xlsx\")",
       ":1"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
    dir.Write("STATIONS.csv", c.bytes);
    // check and diff open with this same line and differ only in what follows it.
    const std::string finding = "STATIONS.csv" + c.where +
                                ": error: W cannot read it as a sheet of "
                                "stations: " +
                                c.why + "\n";
    const ToolRun check = Command(dir, {"check"});
    EXPECT_EQ(check.out, finding + "STATIONS.csv: 1 error, 0 warnings\n")
        << c.name;
    EXPECT_EQ(check.exit_code, 2) << c.name;
    const ToolRun diff = Command(dir, {"diff"});
    EXPECT_EQ(diff.out, finding + "STATIONS.csv: W refuses it, so there is "
                                  "nothing to compare\n")
        << c.name;
    EXPECT_EQ(diff.exit_code, 2) << c.name;
    // The reason ends in a full stop here but not in the finding, so `why` is kept without one.
    const std::vector<std::string> stop = {
        "ERROR could not read STATIONS.csv file!",
        "STATIONS.csv is no sheet of stations as W reads it: " + c.why + ".",
        "Program exiting to allow user to correct."};
    const ToolRun import = Command(dir, {"import"});
    EXPECT_EQ(import.out, stop[0] + "\n" + stop[1] + "\n" + stop[2] + "\n")
        << c.name;
    EXPECT_EQ(import.exit_code, 1) << c.name;
    // The menu prints the same three lines as the import command, but inside the stop text that
    // key W shows after the menu.
    const ToolRun menu = RunTool(dir, "W");
    EXPECT_EQ(menu.out, kMenu + FatalStopText(stop)) << c.name;
    EXPECT_EQ(menu.exit_code, 1) << c.name;
    EXPECT_EQ(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB")) << c.name;
    EXPECT_EQ(dir.Read("STATIONS.csv"), c.bytes) << c.name;
  }
}

// A workbook's name on another kind of file: each command says what the
// file is, in the words the CSV sheet's check uses, and how to make it a
// workbook.
TEST(FileKindsTest, AWorkbookOfAnotherKindSaysWhatItIs) {
  // An .xlsx workbook is a ZIP archive too, so the container alone cannot tell the two apart; the
  // entries inside have to.
  const std::string ods =
      ZipOf({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
             {"content.xml", "<office:document-content/>"}});
  const std::string xls = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) +
                          std::string(504, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    std::string why;
  };
  const Case cases[] = {
      {"an OpenDocument spreadsheet", ods,
       "it is an OpenDocument spreadsheet (.ods): open it in the spreadsheet "
       "program and save it as an Excel workbook (.xlsx)"},
      {"an old Excel file", xls,
       "it is an Excel workbook of the old format (.xls) or one saved with a "
       "password: open it in the spreadsheet program and save it as an Excel "
       "workbook (.xlsx) without a password"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
    // The name promises a workbook and the bytes are something else. The advice therefore asks for
    // a new workbook, where the CSV cases ask for CSV text.
    dir.Write("STATIONS.xlsx", c.bytes);
    const ToolRun check = Command(dir, {"check", "STATIONS.xlsx"});
    EXPECT_EQ(
        check.out,
        "STATIONS.xlsx: error: W cannot read it as a sheet of stations: " +
            c.why + "\nSTATIONS.xlsx: 1 error, 0 warnings\n")
        << c.name;
    EXPECT_EQ(check.exit_code, 2) << c.name;
    const ToolRun import = Command(dir, {"import", "STATIONS.xlsx"});
    EXPECT_EQ(import.out,
              "ERROR could not read STATIONS.xlsx file!\n"
              "STATIONS.xlsx is no sheet of stations as W reads it: " +
                  c.why + ".\nProgram exiting to allow user to correct.\n")
        << c.name;
    EXPECT_EQ(import.exit_code, 1) << c.name;
    EXPECT_EQ(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB")) << c.name;
  }
}

// Only plain files are read: a device that never ends (/dev/zero) and a
// pipe without a writer in the sheet's place are refused with their cause
// before a byte is read, by check and by the import alike.
TEST(FileKindsTest, DeviceOrPipeInTheSheetsPlaceIsRefusedBeforeAnyRead) {
  if (ToolIsWindows()) GTEST_SKIP() << "no FIFO or device in a Windows folder";
  const std::string cause =
      "STATIONS.csv is not a plain file (a device, a pipe or a loop of "
      "links): move it away, then try again.";
  for (const bool fifo : {true, false}) {
    ScratchDir dir;
    // Three bytes are no valid database, but they are enough to show a write, and the stop must
    // name the sheet and not the database.
    dir.Write("STATIONS.DB", "old");
    const std::string sheet = dir.PathOf("STATIONS.csv");
    if (fifo) {
      // A blocking open would wait here for a writer that never comes, while /dev/zero would open
      // at once and then supply bytes without end, so the two cases fail in different ways if the
      // kind is not checked first.
      ASSERT_EQ(mkfifo(sheet.c_str(), 0644), 0);
    } else {
      ASSERT_EQ(symlink("/dev/zero", sheet.c_str()), 0);
    }
    // check reports the cause as a finding, with a count of errors and status 2; the import below
    // gives the same cause as a stop, with status 1.
    ToolRun run = Command(dir, {"check"});
    EXPECT_EQ(run.out,
              "STATIONS.csv: error: could not read STATIONS.csv file: " +
                  cause + "\nSTATIONS.csv: 1 error, 0 warnings\n")
        << fifo;
    EXPECT_EQ(run.exit_code, 2) << fifo;
    run = Command(dir, {"import"});
    EXPECT_EQ(run.out, "ERROR could not read STATIONS.csv file!\n" + cause +
                           "\nProgram exiting to allow user to correct.\n")
        << fifo;
    EXPECT_EQ(run.exit_code, 1) << fifo;
    EXPECT_EQ(dir.Read("STATIONS.DB"), "old") << fifo;
  }
}

}  // namespace
