// The words of each file: a workbook's import tells what check warns, by
// row and cell, where the CSV sheet's keeps the field messages that count
// records from 0; an export to CSV names each label the CSV cannot carry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "tool_runner.h"

namespace {

// The valid sheet with these edits: {line from 1, column from 1, text}.
std::vector<std::string> EditedLines() {
  std::string sheet = ValidSheet();
  sheet = EditLine(sheet, 19, {{3, "12-4"}});
  sheet = EditLine(sheet, 30, {{3, "12000"}, {6, "#"}});
  return SplitLines(sheet);
}

const char kMarks[] =
    "................................................................";

std::string ImportBody(const std::string& file, const std::string& messages) {
  std::string marks;
  for (int i = 0; i < 8; ++i) marks += kMarks;
  return "Wiping the pre-existing binary file.\n\nWriting records from " +
         file + " file into STATIONS.DB file\n" + messages + marks + "\n";
}

TEST(MessagesTest, EachFileItsOwnNumbering) {
  const std::vector<std::string> lines = EditedLines();
  std::string rows = HeaderRowXml(), csv;
  for (int k = 0; k < kRecordCount; ++k) {
    rows += StationRowXml(k + 2, lines[static_cast<size_t>(k)]);
    csv += lines[static_cast<size_t>(k)] + "\r\n";
  }
  ScratchDir dir;
  dir.Write("STATIONS.xlsx", WorkbookWith(rows));
  dir.Write("STATIONS.csv", csv);
  // The workbook: the worksheet read (it holds another before it) and
  // every warning of check, before anything is written.
  ToolRun run = RunToolWithArguments(dir, "", {"import", "STATIONS.xlsx"});
  EXPECT_EQ(run.out,
            "reading the worksheet \"Stations\" of STATIONS.xlsx\n"
            "WARNING STATIONS.xlsx row 20: UserId (C20) \"12-4\" is replaced "
            "by the default 8118\n"
            "WARNING STATIONS.xlsx row 31: UserId (C31) \"12000\" is longer "
            "than 4 characters; W keeps \"1200\"\n"
            "WARNING STATIONS.xlsx row 31: Bed1 (F31) \"#\" is replaced by the "
            "default 1\n" +
                ImportBody("STATIONS.xlsx", ""));
  EXPECT_EQ(run.exit_code, 0);
  const std::string from_workbook = dir.Read("STATIONS.DB").value_or("");
  // The CSV sheet: what check warns of but for the defaults, then the
  // field messages as ever, the marks on their row.
  run = RunToolWithArguments(dir, "", {"import", "STATIONS.csv"});
  EXPECT_EQ(run.out,
            "WARNING STATIONS.csv line 30: UserId \"12000\" is longer than 4 "
            "characters; W keeps \"1200\"\n"
            "Wiping the pre-existing binary file.\n\nWriting records from "
            "STATIONS.csv file into STATIONS.DB file\n" +
                std::string(18, '.') +
                "ERROR in UserId of record #: 18, UserId set to 8118\n" +
                std::string(11, '.') +
                "ERROR in Bed1 assignment in record #: 29, setting to "
                "default of 1\n" +
                std::string(483, '.') + "\n");
  EXPECT_EQ(dir.Read("STATIONS.DB"), from_workbook);
}

TEST(MessagesTest, ExportToCsvNamesWhatTheCsvCannotCarry) {
  std::string db = ValidDatabase();
  const std::string label = "ICU\nBED 7";
  db.replace(5 * 196 + 10, label.size(), label);
  ScratchDir dir;
  dir.Write("STATIONS.DB", db);
  ToolRun run = RunToolWithArguments(dir, "", {"export"});
  EXPECT_EQ(run.out.substr(0, run.out.find("Wiping")),
            "WARNING port 1, position 5: Label1 \"ICU\\x0ABED 7\" holds a line break, which STATIONS.csv cannot carry, so "
                "W would read its line otherwise: export to STATIONS.xlsx, "
                "which carries it\n");
  EXPECT_EQ(run.exit_code, 0);
  // The workbook carries it, without a word.
  run = RunToolWithArguments(dir, "", {"export", "STATIONS.xlsx"});
  EXPECT_EQ(run.out.find("WARNING"), std::string::npos);
  run = RunToolWithArguments(dir, "", {"check", "STATIONS.xlsx"});
  EXPECT_NE(run.out.find("STATIONS.xlsx:7: warning: Label1 (D7) \"ICU\\x0ABED "
                         "7"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("holds a line break, which STATIONS.csv cannot "
                         "carry: keep this installation in STATIONS.xlsx, or "
                         "take it out\n"),
            std::string::npos)
      << run.out;
}

// A damaged database of many such labels: twenty are named, with the
// bytes of each (a NUL before its comma included), and a count covers the
// rest.
TEST(MessagesTest, ExportToCsvNamesTwentyLabelsItCannotCarry) {
  std::string db = ValidDatabase();
  const std::string label("AB\0,CD", 6);
  for (int station = 0; station < 30; ++station) {
    db.replace(size_t{kRecordSize} * station + 27, kLabelSize,
               label + std::string(kLabelSize - label.size(), '\0'));
  }
  ScratchDir dir;
  dir.Write("STATIONS.DB", db);
  const ToolRun run = RunToolWithArguments(dir, "", {"export"});
  std::string told;
  for (int station = 0; station < 20; ++station) {
    told += "WARNING port 1, position " + std::to_string(station) +
            ": Label2 \"AB\\x00,CD\" holds a comma, which STATIONS.csv "
            "cannot carry, so W would read its line otherwise: export to "
            "STATIONS.xlsx, which carries it\n";
  }
  told +=
      "WARNING 10 more labels hold what STATIONS.csv cannot carry: export to "
      "STATIONS.xlsx, which carries them\nWiping";
  EXPECT_EQ(run.out.substr(0, told.size()), told);
  EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
