// The findings of a sheet: what check reports, read from sheets in memory.

#include "findings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "csvreader.h"
#include "fixtures.h"
#include "import.h"

namespace {

// The findings as check prints them, one line each.
std::string FindingsOf(const std::string& sheet) {
  // A sheet without findings gives the empty string, which is how the cases below write that
  // nothing is reported.
  std::string text;
  for (const Finding& finding : SheetFindings(ReadCsv(sheet))) {
    text += FindingLine(finding) + "\n";
  }
  return text;
}

// `sheet` with lines (from 1) `a` and `b` swapped.
std::string Swapped(const std::string& sheet, int a, int b) {
  // Both texts come from the sheet as it was before either replacement, so the second cannot pick
  // up the first one's result. SplitLines() takes the "\r\n" off; it is put back, or the line
  // would run into the next one.
  const std::vector<std::string> lines = SplitLines(sheet);
  return ReplaceLines(sheet,
                      {{a, lines[b - 1] + "\r\n"}, {b, lines[a - 1] + "\r\n"}});
}

std::string Reversed(const std::string& sheet) {
  std::string reversed;
  const std::vector<std::string> lines = SplitLines(sheet);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    reversed += *line + "\r\n";
  }
  return reversed;
}

TEST(SheetFindingsTest, EachFindingAlone) {
  const std::string v = ValidSheet();
  // Long enough to pass two limits: 60 characters are cut to the 49 that W reads, then to the 16
  // that a label keeps. The case that uses it therefore expects two findings, the second quoting
  // 49 characters.
  const std::string long_label(60, 'x');
  const std::string w = "STATIONS.csv:";
  struct Case {
    const char* name;
    std::string sheet;
    std::string findings;
  };
  const Case cases[] = {
      {"a clean sheet", v, ""},
      {"a short UserId is padded without a word", EditLine(v, 5, {{3, "Z7"}}),
       ""},
      {"a sorted sheet", Reversed(v), ""},
      {"two lines swapped", Swapped(v, 5, 6), ""},
      {"a byte order mark before the first field", "\xEF\xBB\xBF" + v, ""},
      {"an empty line after the last", v + "\r\n\r\n", ""},
      {"a token in other case", EditLine(v, 5, {{8, "Online"}}),
       w + "5: warning: OnLine \"Online\" is replaced by the default "
           "offline\n"},
      {"every field that takes a default, with the value as typed",
       EditLine(v, 7,
                {{3, "12-4"},
                 {6, ""},
                 {7, "\x01"},
                 {9, "Pers Attn"},
                 {10, "private "},
                 {11, "paging"}}),
       w + "7: warning: UserId \"12-4\" is replaced by the default 8106\n" + w +
           "7: warning: Bed1 \"\" is replaced by the default 1\n" + w +
           "7: warning: Bed2 \"\\x01\" is replaced by the default 2\n" + w +
           "7: warning: Priority \"Pers Attn\" is replaced by the default "
           "routine\n" +
           w +
           "7: warning: Privacy \"private \" is replaced by the default "
           "non-private\n" +
           w +
           "7: warning: PagingEnabled \"paging\" is replaced by the default "
           "paging enabled\n"},
      {"a duplicate as typed",
       EditLine(EditLine(v, 5, {{3, "ZZ01"}, {6, "A"}}), 9,
                {{3, "ZZ01"}, {7, "A"}}),
       w + "9: error: duplicate of line 5: UserId \"ZZ01\" and bed \"A\"\n"},
      {"a duplicate once W pads the UserIds",
       EditLine(EditLine(v, 5, {{3, "2Z"}, {6, "A"}}), 9,
                {{3, "002Z"}, {6, "A"}}),
       w + "9: error: duplicate of line 5 once W stores them: UserId "
           "\"002Z\" and bed \"A\"\n"},
      {"a duplicate once W cuts the UserIds and defaults the beds",
       EditLine(EditLine(v, 5, {{3, "ZZ123"}, {6, "#"}, {7, "Y"}}), 9,
                {{3, "ZZ12"}, {6, "%"}, {7, "X"}}),
       w +
           "5: warning: UserId \"ZZ123\" is longer than 4 characters; W "
           "keeps \"ZZ12\"\n" +
           w + "5: warning: Bed1 \"#\" is replaced by the default 1\n" + w +
           "9: warning: Bed1 \"%\" is replaced by the default 1\n" + w +
           "9: error: duplicate of line 5 once W stores them: UserId "
           "\"ZZ12\" and bed \"1\"\n"},
      {"a label cut to 16", EditLine(v, 3, {{4, "EAST WING ROOM 12A"}}),
       w + "3: warning: Label1 \"EAST WING ROOM 12A\" is longer than 16 "
           "characters; W keeps \"EAST WING ROOM 1\"\n"},
      {"a label cut in a UTF-8 character",
       EditLine(v, 3,
                {{4, "WARD \xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C"}}),
       w +
           "3: warning: Label1 \"WARD \\xC3\\x9C\\xC3\\x9C\\xC3\\x9C\\xC3"
           "\\x9C\\xC3\\x9C\\xC3\\x9C\" holds the character U+00DC in UTF-8, "
           "which W stores as its 2 bytes, not as the one byte DC of the "
           "station table's character set (ISO-8859-1): save the sheet as "
           "\"CSV UTF-8\" or in \"Western Europe (ISO-8859-1)\", or use the "
           "workbook STATIONS.xlsx\n" +
           w +
           "3: warning: Label1 \"WARD \\xC3\\x9C\\xC3\\x9C\\xC3\\x9C\\xC3\\x9C"
           "\\xC3\\x9C\\xC3\\x9C\" takes 17 bytes in UTF-8, more than the 16 "
           "of a label; W keeps "
           "\"WARD "
           "\\xC3\\x9C\\xC3\\x9C\\xC3\\x9C\\xC3\\x9C\\xC3\\x9C\\xC3\", cut in "
           "the "
           "middle of a UTF-8 character\n"},
      {"a field past 49 characters", EditLine(v, 3, {{5, long_label}}),
       w +
           "3: warning: Label2 has 60 characters; W reads only the first "
           "49\n" +
           w + "3: warning: Label2 \"" + std::string(49, 'x') +
           "\" is longer than 16 characters; W keeps \"" +
           std::string(16, 'x') + "\"\n"},
      {"beds of more than one character",
       EditLine(v, 4, {{6, "AB"}, {7, "10"}}),
       w +
           "4: warning: Bed1 \"AB\" has more than one character; W keeps "
           "\"A\"\n" +
           w +
           "4: warning: Bed2 \"10\" has more than one character; W keeps "
           "\"1\"\n"},
      {"a token with a NUL byte",
       EditLine(v, 4, {{8, std::string("online\0", 7)}}),
       w + "4: warning: OnLine \"online\\x00\" holds a NUL byte; W ignores "
           "it and all after it\n"},
      {"a UserId with a NUL byte",
       EditLine(v, 4, {{3, std::string("A\0B", 3)}}),
       w + "4: warning: UserId \"A\\x00B\" holds a NUL byte; W ignores it "
           "and all after it\n"},
      {"a field in double quotes", EditLine(v, 4, {{4, "\"WARD 2\""}}),
       w + "4: warning: Label1 \"\\\"WARD 2\\\"\" is in double quotes, which "
           "W keeps as part of it\n"},
      {"letters that are not A to P", EditLine(v, 2, {{12, "ABZ"}}),
       w + "2: warning: Letters \"ABZ\" hold characters other than A to P, "
           "which W passes over\n"},
      {"511 lines", v.substr(0, v.rfind("\r\n", v.size() - 3) + 2),
       w + "512: warning: the sheet ends after 511 lines: W gives the last "
           "station every default\n"},
      {"500 lines", SheetLines(500),
       w + "501: error: the sheet ends after 500 lines: W refuses a sheet of "
           "fewer than 511, whose missing stations all read as the same "
           "empty station\n"},
      {"lines after line 512", v + "more\r\n",
       w + "513: warning: lines after line 512, which W never reads\n"},
  };
  for (const Case& c : cases) {
    // The name is printed with a failure, since the two texts alone do not tell which case they
    // belong to.
    EXPECT_EQ(FindingsOf(c.sheet), c.findings) << c.name;
  }
}

// What CSV and the programs that save it make of fields: each told once,
// in what it is, and refused where W would misread the line.
TEST(SheetFindingsTest, WhatCsvMadeOfAFieldIsToldAsWhatItIs) {
  const std::string v = ValidSheet();
  const std::string w = "STATIONS.csv:";
  std::string padded;
  for (const std::string& line : SplitLines(v)) padded += line + ",\r\n";
  // Line 7 with its Label1 split in two at a space, as a program does that
  // took the space for a separator, among lines one empty field longer.
  std::string line7 = SplitLines(v)[6];
  size_t label1 = 0;
  for (int comma = 0; comma < 3; ++comma) label1 = line7.find(',', label1) + 1;
  // The line keeps its length but gains a field: "ROOM" and "106" are now columns 4 and 5, and
  // what followed stands one column late.
  line7[line7.find(' ', label1)] = ',';
  const std::string split = ReplaceLines(padded, {{7, line7 + "\r\n"}});
  // Behind eleven commas starts the twelfth field, the last a station has. The split moved the
  // paging token there, so W would take "paging disabled," and the real letters after it as
  // letters; the expected text quotes that remainder.
  size_t letters = 0;
  for (int comma = 0; comma < 11; ++comma)
    letters = line7.find(',', letters) + 1;
  struct Case {
    const char* name;
    std::string sheet;
    std::string findings;
  };
  // The byte order mark decides how the same bytes are taken: without it W stores the 3 bytes of
  // U+20AC as they are, with it they are one character, stored as '?'. The bytes ED A0 80 would
  // decode to the surrogate U+D800, which UTF-8 does not allow, so no character is reported. In
  // the last case "ABCD" and 12 NUL bytes fill the 16 of a label, and "E" is the text beyond them.
  const Case cases[] = {
      {"a field in quotes that holds a comma",
       EditLine(v, 7, {{4, "\"ICU, BAY 2\""}}),
       w + "7: error: Label1 \"\\\"ICU, BAY 2\\\"\" is in double quotes and "
           "holds a comma, which W would read as the end of the field, and "
           "every field after it one column late: take the comma out, or "
           "keep this installation in STATIONS.xlsx\n"},
      {"a label that begins with a quote mark",
       EditLine(v, 7, {{4, "\"A\" WING"}}), ""},
      {"U+FFFD, where a program lost a character",
       EditLine(v, 3, {{4, "M\xEF\xBF\xBDLLER"}}),
       w + "3: warning: Label1 \"M\\xEF\\xBF\\xBDLLER\" holds U+FFFD, the mark "
           "of a character lost when the sheet was opened in another "
           "character set than it was saved in: open the export of R again "
           "as \"Western Europe (Windows-1252/Latin-1)\" and make the edits "
           "again, or use the workbook STATIONS.xlsx\n"},
      {"a character the table has no byte for, in UTF-8",
       EditLine(v, 3, {{5, "\xE2\x82\xAC 5"}}),
       w + "3: warning: Label2 \"\\xE2\\x82\\xAC 5\" holds the character "
           "U+20AC in UTF-8, which W stores as its 3 bytes; the station "
           "table's character set (ISO-8859-1) has no U+20AC: take it out, "
           "or use the workbook STATIONS.xlsx\n"},
      {"a surrogate is no UTF-8", EditLine(v, 3, {{5, "\xED\xA0\x80"}}), ""},
      {"UTF-8 after a byte order mark is read as UTF-8",
       "\xEF\xBB\xBF" + EditLine(v, 3, {{4, "M\xC3\x9CLLER"}}), ""},
      {"a character without a byte, after a byte order mark",
       "\xEF\xBB\xBF" + EditLine(v, 3, {{5, "\xE2\x82\xAC 5"}}),
       w + "3: warning: Label2 holds the character U+20AC, which the station "
           "table cannot hold; W stores '?' in its place\n"},
      {"every line one empty field longer", padded,
       w + "1: warning: 512 lines end in empty fields after the 12th, as a "
           "spreadsheet program saves a sheet in which a line had more; W "
           "passes over them\n"},
      {"a UserId that takes its default is told once",
       EditLine(v, 7, {{3, "1E+030"}}),
       w + "7: warning: UserId \"1E+030\" is replaced by the default 8106\n"},
      {"text typed after a label's NUL bytes",
       EditLine(v, 7, {{4, std::string("ABCD") + std::string(12, '\0') + "E"}}),
       w + "7: warning: Label1 \"ABCD\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
           "\\x00\\x00\\x00\\x00E\" holds text after the NUL bytes that fill "
           "it to 16; W keeps \"ABCD\"\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindingsOf(c.sheet), c.findings) << c.name;
  }
  // The one line of a field more is named, among lines that are only one
  // empty field longer; what W makes of its fields follows.
  const std::string told =
      w +
      "1: warning: 511 lines end in empty fields after the 12th, as a "
      "spreadsheet program saves a sheet in which a line had more; W "
      "passes over them\n" +
      w +
      "7: warning: the line has 13 fields where a station has 12 (a "
      "label split in two?): W reads each field after the split as the "
      "next column's, and the rest of the line as letters: " +
      Quoted(line7.substr(letters)) + "\n";
  // Just the start is compared, because the fields after the split sit in the wrong columns and
  // bring findings of their own, which are left open here.
  EXPECT_EQ(FindingsOf(split).substr(0, told.size()), told);
  // What W stores of a sheet in UTF-8: each character as its byte.
  const Sheet utf8 =
      ReadCsv("\xEF\xBB\xBF" +
              EditLine(v, 3, {{4, "M\xC3\x9CLLER"}, {5, "\xE2\x82\xAC 5"}}));
  const std::string db = ImportSheet(utf8).db;
  EXPECT_EQ(db.substr(2 * kRecordSize + 10, 17),
            std::string("M\xDCLLER") + std::string(11, '\0'));
  EXPECT_EQ(db.substr(2 * kRecordSize + 27, 4), "? 5" + std::string(1, '\0'));
  // Bytes that are no UTF-8 after a byte order mark are stored as they are.
  const Sheet bytes =
      ReadCsv("\xEF\xBB\xBF" + EditLine(v, 3, {{4, "M\xDCLLER"}}));
  // DC would start a two-byte sequence in UTF-8, but the "L" after it cannot continue one. The
  // byte is kept and gives the same label as the UTF-8 sheet above.
  EXPECT_EQ(ImportSheet(bytes).db.substr(2 * kRecordSize + 10, 6),
            std::string("M\xDCLLER"));
}

// A file of another kind, or a sheet W would misread as a whole, is one
// finding that names the cause and what to do, not one per line.
TEST(SheetFindingsTest, WholeSheetProblemsAreOneFinding) {
  const std::string v = ValidSheet();
  std::string semicolons = v, tabs = v;
  for (char& c : semicolons) c = c == ',' ? ';' : c;
  for (char& c : tabs) c = c == ',' ? '\t' : c;
  std::ostringstream marks;
  std::string workbook;
  ExportWorkbook(ValidDatabase(), workbook, marks);
  std::string utf16 = "\xFF\xFE";
  // UTF-16 with the low byte first, as the mark FF FE says: "1" becomes 31 00. The braces make a
  // string of exactly these two characters.
  for (char c : v.substr(0, 200)) utf16 += std::string{c, '\0'};
  struct Case {
    const char* name;
    std::string sheet;
    std::string cause;
    int line = 0;  // Where it is seen; 0 for the file as a whole.
  };
  const Case cases[] = {
      {"semicolons", semicolons, "the fields are separated by ';', not ','"},
      {"tabs", tabs, "the fields are separated by tabs"},
      {"an Excel workbook", workbook,
       "it is an Excel workbook, not CSV text: name it STATIONS.xlsx, or "
       "save it as \"CSV (Comma delimited)\" in the spreadsheet program"},
      {"another zip file",
       std::string("PK\x03\x04\x14\0\0\0", 8) + "xl/workbook",
       "it is a zip file (a spreadsheet program's own format), not CSV text"},
      {"an old Excel file", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
       "it is an Excel workbook of the old format (.xls) or one saved with a "
       "password, not CSV text"},
      {"UTF-16", utf16, "it is UTF-16 text (\"Unicode text\")"},
      {"not text",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       "this is not comma-separated text"},
      {"fields in double quotes",
       EditLine(EditLine(v, 3, {{8, "\"online\""}}), 9, {{9, "\"pers attn\""}}),
       "its fields are in double quotes (as some programs save CSV)", 3},
      {"a field in quotes with its quote marks doubled",
       EditLine(v, 5, {{4, "\"A \"\"B\"\" C\""}}),
       "its field \"\\\"A \\\"\\\"B\\\"\\\" C\\\"\" on line 5 is in double "
       "quotes "
       "with each quote mark in it doubled",
       5},
      {"a header line",
       "PORT,POS,ID,L1,L2,B1,B2,ON,PRIO,PRIV,PAGE,LETTERS\r\n" + v,
       "line 1 is a header line (\"PORT\", ...)", 1},
  };
  for (const Case& c : cases) {
    const std::vector<Finding> findings = SheetFindings(ReadCsv(c.sheet));
    // An ASSERT, because the checks below read findings[0], which an empty list does not have.
    ASSERT_EQ(findings.size(), 1u) << c.name;
    EXPECT_TRUE(findings[0].error) << c.name;
    EXPECT_EQ(findings[0].line, c.line) << c.name;
    // Position 0 means that the text begins with this sentence and the cause; what follows the
    // cause is not compared.
    EXPECT_EQ(findings[0].text.find("W cannot read it as a sheet of stations: " +
                                    c.cause),
              0u)
        << c.name << ": " << findings[0].text;
  }
}

// Where every line names a station, a deleted or cleared line is one
// missing station and a copied one a station given twice, whatever lines
// moved up or down because of them.
TEST(SheetFindingsTest, MissingAndDoubledStationsAreNamedAsSuch) {
  const std::string v = ValidSheet();
  struct Case {
    const char* name;
    std::string sheet;
    std::string findings;
  };
  const Case cases[] = {
      {"a line deleted", ReplaceLines(v, {{100, ""}}),
       "STATIONS.csv: error: no line for port 2, position 35 (a deleted or "
       "cleared line?): put it back, or export afresh with R and make the "
       "edit again\n"},
      {"a line copied",
       ReplaceLines(
           v, {{7, SplitLines(v)[5] + "\r\n" + SplitLines(v)[6] + "\r\n"}}),
       "STATIONS.csv: error: no line for port 8, position 63 (a deleted or "
       "cleared line?): put it back, or export afresh with R and make the "
       "edit again\n"
       "STATIONS.csv:7: error: port 1, position 5 is in lines 6 and 7 (a "
       "copied line?): remove the one given twice, or export afresh with R "
       "and make the edit again\n"
       "STATIONS.csv:7: error: duplicate of line 6: UserId \"W055\" and bed "
       "\"A\"\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindingsOf(c.sheet), c.findings) << c.name;
  }
}

TEST(SheetFindingsTest, LinesOutOfPlaceAreErrorsSummedUpPastTwenty) {
  // Every line from line 100 on names a station that is not there.
  std::string sheet = ValidSheet();
  for (int line = 100; line <= 512; ++line) {
    sheet = EditLine(sheet, line, {{1, "9"}});
  }
  const std::vector<Finding> findings = SheetFindings(ReadCsv(sheet));
  std::vector<Finding> place;
  for (const Finding& f : findings) {
    // Findings of other kinds are left out, so the counts below hold whatever else is reported for
    // these lines.
    if (f.kind == "place") place.push_back(f);
  }
  ASSERT_EQ(place.size(), 21u);
  EXPECT_EQ(FindingLine(place[0]),
            "STATIONS.csv:100: error: columns 1 and 2 name port \"9\", "
            "position \"35\", but this line is the station on port 2, "
            "position 35; W refuses a sheet whose lines are neither each in "
            "its place nor each station's once");
  EXPECT_EQ(place[20].line, 120);
  EXPECT_EQ(place[20].text, "and 393 more like it");
  EXPECT_EQ(place[20].hidden, 393);
}

TEST(SheetFindingsTest, FiveHundredTwelveIdenticalStationsAreQuickAndBounded) {
  std::string sheet;
  for (int i = 0; i < 512; ++i) {
    // Port and position are left empty, so no line is out of place and the duplicates are the only
    // findings.
    sheet += ",,AAAA,L,L,A,B,online,routine,private,paging enabled,\r\n";
  }
  const std::vector<Finding> findings = SheetFindings(ReadCsv(sheet));
  ASSERT_EQ(findings.size(), 21u);
  EXPECT_EQ(findings[0].text,
            "duplicate of line 1: UserId \"AAAA\" and bed \"A\"");
  // Each pair of stations counts as one duplicate, though both of its beds agree: 512 * 511 / 2 =
  // 130816 pairs, of which 20 are told and 130796 hidden.
  EXPECT_EQ(findings[20].hidden, 512 * 511 / 2 - 20);
}

// Whatever a sheet holds, check's findings fit on a screen and its summary
// still counts them all.
TEST(SheetFindingsTest, ASheetBadInEveryFieldStaysUnder200Lines) {
  std::string sheet;
  for (int i = 0; i < 512; ++i) {
    // Port and position are right, but the fields behind them are wrong in several ways at once: a
    // UserId that is too long and holds a NUL byte, an overlong label, a bed of two characters,
    // unknown tokens, a thirteenth field. The NUL bytes are added as strings of their own, since a
    // literal would end there.
    sheet += std::to_string(i / 64 + 1) + "," + std::to_string(i % 64) +
             ",#A" + std::string(1, '\0') + "B12345,#" +
             std::string(60, 'x') +
             ",\xC3\xC3\xC3\xC3\xC3\xC3\xC3\xC3\xC3,AB,x,Online" +
             std::string(1, '\0') + ",x,y,z,Zq,extra\r\n";
  }
  const std::vector<Finding> findings = SheetFindings(ReadCsv(sheet));
  EXPECT_LE(findings.size(), 150u);
  int told = 0;
  // A finding told singly counts as one, a summary as the number it hides. The total must pass
  // 5120, ten for each line, although at most 150 findings are listed.
  for (const Finding& finding : findings) told += std::max(finding.hidden, 1);
  EXPECT_GT(told, 512 * 10);
  // rfind() from 0 looks at the start of the text alone, so the last finding must be a summary
  // such as "and 393 more like it".
  EXPECT_EQ(findings.back().text.rfind("and ", 0), 0u);
}

}  // namespace
