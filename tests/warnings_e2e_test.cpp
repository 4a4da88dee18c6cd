// What check warns of, W and import tell before they write, for the CSV
// sheet as for the workbook; and the import that asks first shows it all
// once, then asks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "tool_runner.h"

namespace {

// The import's lines from "Wiping" on, for a sheet of no defaults.
std::string WipingOn(const std::string& sheet_file) {
  // One dot stands for each of the 512 stations. No newline follows the dots: the import ends with
  // one of its own, while under the menu the next menu text comes straight after them.
  return "Wiping the pre-existing binary file.\n\nWriting records from " +
         sheet_file + " file into STATIONS.DB file\n" + std::string(512, '.');
}

// Each case takes one sheet through check, import and the menu's W in the same directory. W runs
// on the table that import has just written and must still tell the same warning and write again.
TEST(WarningsTest, WAndImportTellWhatCheckWarnsOfBeforeTheyWrite) {
  const std::string v = ValidSheet();
  struct Case {
    const char* name;
    std::string sheet;
    std::string warning;  // check's text, after "STATIONS.csv:LINE: warning: "
    int line;
  };
  // Columns in EditLine count from 1: 3 is the UserId, 4 and 5 the labels. "EAST WING ROOM 12A"
  // has 18 characters, so the cut to 16 drops "2A". In the expected texts the backslashes are
  // doubled because the tool prints a byte outside ASCII as \xC3 and puts a backslash before a
  // quote.
  const Case cases[] = {
      {"a label cut to 16", EditLine(v, 3, {{4, "EAST WING ROOM 12A"}}),
       "Label1 \"EAST WING ROOM 12A\" is longer than 16 characters; W keeps "
       "\"EAST WING ROOM 1\"",
       3},
      {"a UserId cut to 4", EditLine(v, 9, {{3, "98765"}}),
       "UserId \"98765\" is longer than 4 characters; W keeps \"9876\"", 9},
      {"a character in UTF-8", EditLine(v, 4, {{5, "\xC3\x89TAGE 2"}}),
       "Label2 \"\\xC3\\x89TAGE 2\" holds the character U+00C9 in UTF-8, which "
       "W stores as its 2 bytes, not as the one byte C9 of the station "
       "table's character set (ISO-8859-1): save the sheet as \"CSV UTF-8\" "
       "or in \"Western Europe (ISO-8859-1)\", or use the workbook "
       "STATIONS.xlsx",
       4},
      {"a field in double quotes", EditLine(v, 6, {{5, "\"ROOM 6\""}}),
       "Label2 \"\\\"ROOM 6\\\"\" is in double quotes, which W keeps as part "
       "of it",
       6},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("STATIONS.DB", ValidDatabase());
    dir.Write("STATIONS.csv", c.sheet);
    const std::string line = std::to_string(c.line);
    const ToolRun check = RunToolWithArguments(dir, "", {"check"});
    EXPECT_EQ(check.out, "STATIONS.csv:" + line + ": warning: " + c.warning +
                             "\nSTATIONS.csv: 0 errors, 1 warning: W imports "
                             "it with changes\n")
        << c.name;
    // A warning alone makes check exit with 1, while the import of the same sheet below succeeds
    // with 0.
    EXPECT_EQ(check.exit_code, 1) << c.name;
    const std::string told =
        "WARNING STATIONS.csv line " + line + ": " + c.warning + "\n";
    const ToolRun import = RunToolWithArguments(dir, "", {"import"});
    EXPECT_EQ(import.out, told + WipingOn("STATIONS.csv") + "\n") << c.name;
    EXPECT_EQ(import.exit_code, 0) << c.name;
    // W writes without asking, then E leaves, so the menu is printed twice.
    const ToolRun menu = RunTool(dir, "WE");
    EXPECT_EQ(menu.out, kMenu + told + WipingOn("STATIONS.csv") + kMenu +
                            "Exiting Program\n")
        << c.name;
  }
}

// Past twenty warnings, W says how many more there are and where they are
// all listed; the field messages of the CSV import tell its defaults.
TEST(WarningsTest, TwentyWarningsAreToldAndTheRestCounted) {
  std::string sheet = ValidSheet();
  for (int line = 1; line <= 25; ++line) {
    // Each line gets two warnings, for a five-character UserId and a twenty-character label.
    // Adding 10 keeps the number at two digits, so the UserIds cut to four run from ZZ11 to ZZ35
    // and stay distinct; equal ones could make the sheet a duplicate that W refuses.
    sheet = EditLine(sheet, line,
                     {{3, "ZZ" + std::to_string(line + 10) + "9"},
                      {5, std::string(20, 'x')}});
  }
  ScratchDir dir;
  dir.Write("STATIONS.csv", sheet);
  const ToolRun run = RunToolWithArguments(dir, "", {"import"});
  std::string told;
  for (int line = 1; line <= 10; ++line) {
    told += "WARNING STATIONS.csv line " + std::to_string(line) +
            ": UserId \"ZZ" + std::to_string(line + 10) +
            "9\" is longer than 4 characters; W keeps \"ZZ" +
            std::to_string(line + 10) +
            "\"\n"
            "WARNING STATIONS.csv line " +
            std::to_string(line) +
            ": Label2 \"xxxxxxxxxxxxxxxxxxxx\" is longer than 16 characters; "
            "W keeps \"xxxxxxxxxxxxxxxx\"\n";
  }
  told +=
      "WARNING STATIONS.csv: 30 more warnings: stationedit check lists them "
      "all\n" +
      WipingOn("STATIONS.csv") + "\n";
  EXPECT_EQ(run.out, told);
  EXPECT_EQ(run.exit_code, 0);
}

// Four runs share one directory, and their order matters: a refusal that must leave the table as
// it was, the import, the same import with nothing left to do, and a sheet with an error. The exit
// code is 0 only when stations were imported, 1 when none were, and 2 for the error.
TEST(ConfirmImportTest, ShowsOnceAsksAndImportsOnlyOnYes) {
  const std::string v = ValidSheet();
  // The first station that is online.
  int online = 1;
  while (Field(online, 8) != "online") ++online;
  // "Online" with a capital is not a setting W knows, so it falls back to offline, which is a
  // change only for a station that was online.
  const std::string edited = EditLine(
      EditLine(v, 9, {{4, "EAST WING ROOM 12A"}}), online, {{8, "Online"}});
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  dir.Write("STATIONS.csv", edited);
  ASSERT_LT(online, 9);
  const std::string shown =
      "WARNING STATIONS.csv line 9: Label1 \"EAST WING ROOM 12A\" is longer "
      "than 16 characters; W keeps \"EAST WING ROOM 1\"\n"
      "line " +
      std::to_string(online) + " (port 1, position " +
      std::to_string(online - 1) +
      "): OnLine: online -> offline\n"
      "line 9 (port 1, position 8): Label1: " +
      Quoted(Field(9, 4)) +
      " -> \"EAST WING ROOM 1\"\n"
      "2 of 512 stations would change\n"
      "\n"
      "1 OnLine is replaced by its default\n"
      "1 label is cut to 16 characters\n"
      "\n"
      "Import these changes into STATIONS.DB? [Y/N] \n";
  ToolRun run = RunToolWithArguments(dir, "n\n", {"import", "--confirm"});
  EXPECT_EQ(run.out, shown + "STATIONS.DB was not changed.\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(dir.Read("STATIONS.DB"), ValidDatabase());
  // The field messages of W come after the question, the warnings not
  // again.
  run = RunToolWithArguments(dir, "Y\r\n", {"import", "--confirm"});
  // The record number in the message counts from 0. The message comes before that record's own
  // dot: online - 1 dots precede it and 513 - online follow, 512 together.
  EXPECT_EQ(
      run.out,
      shown +
          "Wiping the pre-existing binary file.\n\nWriting "
          "records from STATIONS.csv file into STATIONS.DB "
          "file\n" +
          std::string(static_cast<size_t>(online - 1), '.') +
          "ERROR in OnLine setting in record #: " + std::to_string(online - 1) +
          ", status automatically set to offline.\n" +
          std::string(static_cast<size_t>(513 - online), '.') + "\n");
  EXPECT_EQ(run.exit_code, 0);
  const std::string imported = dir.Read("STATIONS.DB").value_or("");
  EXPECT_NE(imported, ValidDatabase());
  // Nothing left to import.
  run = RunToolWithArguments(dir, "Y\n", {"import", "--confirm"});
  // Only the end of the output is compared, from the count on. If the count is missing, find()
  // gives npos and substr() throws, which fails the test too.
  EXPECT_EQ(run.out.substr(run.out.find("0 of 512")),
            "0 of 512 stations would change\n"
            "STATIONS.DB holds these stations already: there is nothing to "
            "import.\n");
  EXPECT_EQ(run.exit_code, 1);
  // A sheet W refuses: its errors as check lists them, and no question.
  dir.Write("STATIONS.csv", EditLine(EditLine(v, 5, {{3, "ZZ01"}, {6, "A"}}), 9,
                                     {{3, "ZZ01"}, {7, "A"}}));
  run = RunToolWithArguments(dir, "Y\n", {"import", "--confirm"});
  EXPECT_EQ(run.out,
            "STATIONS.csv:9: error: duplicate of line 5: UserId \"ZZ01\" and "
            "bed \"A\"\n");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(dir.Read("STATIONS.DB"), imported);
}

}  // namespace
