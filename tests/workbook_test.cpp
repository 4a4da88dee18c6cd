// STATIONS.xlsx in-process: the export's workbook reads back as the CSV
// export does, and the reader takes what spreadsheet programs save and
// refuses what no spreadsheet program saves.

#include "workbook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "csvreader.h"
#include "findings.h"
#include "fixtures.h"
#include "readstationsdb.h"
#include "readworkbook.h"
#include "writestationsdb.h"
#include "writeworkbook.h"

namespace {

std::string WorkbookOf(const std::string& db) {
  std::ostringstream console;
  std::string xlsx;
  ExportWorkbook(db, xlsx, console);
  EXPECT_EQ(console.str(), std::string(kRecordCount, '.'));
  return xlsx;
}

std::string CsvOf(const std::string& db) {
  std::ostringstream console;
  std::string csv;
  ExportStations(db, csv, console);
  return csv;
}

std::string Imported(const Sheet& sheet) {
  std::string db;
  SilentImportReport silent;
  ImportStations(sheet, db, silent);
  return db;
}

// The texts of a sheet's present lines, field by field.
std::vector<std::string> FieldsOf(const Sheet& sheet) {
  std::vector<std::string> fields;
  for (int k = 0; k < sheet.line_count; ++k) {
    for (const SheetField& field : sheet.lines[k].fields) {
      fields.emplace_back(field.text);
    }
  }
  return fields;
}

TEST(WorkbookTest, NamesOfCells) {
  EXPECT_EQ(CellName(0, 1), "A1");
  EXPECT_EQ(CellName(11, 513), "L513");
  EXPECT_EQ(CellName(25, 2), "Z2");
  EXPECT_EQ(CellName(26, 2), "AA2");
  EXPECT_EQ(CellName(52, 3), "BA3");
}

TEST(WorkbookTest, CellTextKeepsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  all += "_x0041_ _x00_ _";
  std::string xml;
  AppendCellText(all, xml);
  // Controls are escaped, the rest is UTF-8 that XML can hold.
  EXPECT_NE(xml.find("_x0000__x0001_"), std::string::npos);
  EXPECT_NE(xml.find("&lt;=&gt;"), std::string::npos);
  EXPECT_NE(xml.find("_x005F_x0041_"), std::string::npos);
  for (char c : xml) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
  // The XML parser resolves the entities; the cell's bytes are the rest.
  std::string text = xml;
  for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"},
                                  {"&amp;", "&"}}) {
    for (size_t at; (at = text.find(entity)) != std::string::npos;) {
      text.replace(at, std::strlen(entity), c);
    }
  }
  std::string bytes;
  EXPECT_EQ(CellBytes(text, bytes), 0u);
  EXPECT_EQ(bytes, all);
}

TEST(WorkbookTest, CharactersTheTableCannotHoldBecomeQuestionMarks) {
  struct Case {
    std::string text, bytes;
    char32_t lost;
  };
  const Case cases[] = {
      {"Z\xC3\xBCrich", "Z\xFCrich", 0},
      {"\xE5\x8C\x97 \xE2\x82\xAC", "? ?", 0x5317},
      {"\xF0\x9F\x98\x80", "?", 0x1F600},
      {"\xC3", "?", 0xFFFD},          // Cut short.
      {"\xC0\x80", "??", 0xFFFD},     // Overlong NUL.
      {"_x4E00_", "?", 0x4E00},
  };
  for (const Case& c : cases) {
    std::string bytes;
    EXPECT_EQ(CellBytes(c.text, bytes), c.lost) << c.text;
    EXPECT_EQ(bytes, c.bytes) << c.text;
  }
}

TEST(WorkbookTest, ExportReadsBackAsTheCsvExportDoes) {
  const std::string db = ValidDatabase();
  const Sheet sheet = ReadWorkbook(WorkbookOf(db));
  ASSERT_EQ(sheet.refusal, "");
  EXPECT_EQ(sheet.line_count, kRecordCount);
  EXPECT_FALSE(sheet.more_lines);
  EXPECT_TRUE(sheet.notes.empty());
  EXPECT_EQ(sheet.numbers.front(), 2);
  EXPECT_EQ(sheet.numbers.back(), 513);
  EXPECT_EQ(FieldsOf(sheet), FieldsOf(ReadCsv(CsvOf(db))));
  EXPECT_EQ(Imported(sheet), db);
}

TEST(WorkbookTest, RoundTripKeepsEveryStationTheCsvRoundTripKeeps) {
  // Random bytes in every field: where the CSV export and import give a
  // station back, so does the workbook; and it gives back more of them
  // (line ends and commas inside fields do not break a cell).
  std::mt19937 random(18);
  for (int round = 0; round < 20; ++round) {
    std::string db = ValidDatabase();
    for (int index = 0; index < kRecordCount; ++index) {
      char* record = db.data() + size_t{kRecordSize} * index;
      for (int k = 0; k < 3; ++k) {
        // UserId, the labels and the beds: bytes 5 to 44.
        record[5 + random() % 40] = static_cast<char>(random() % 256);
      }
    }
    const std::string via_csv = Imported(ReadCsv(CsvOf(db)));
    const std::string via_workbook = Imported(ReadWorkbook(WorkbookOf(db)));
    int kept_by_csv = 0, kept_by_workbook = 0;
    for (int index = 0; index < kRecordCount; ++index) {
      const size_t at = size_t{kRecordSize} * index;
      const bool csv_keeps =
          std::memcmp(via_csv.data() + at, db.data() + at, kRecordSize) == 0;
      const bool workbook_keeps = std::memcmp(via_workbook.data() + at,
                                              db.data() + at, kRecordSize) == 0;
      kept_by_csv += csv_keeps;
      kept_by_workbook += workbook_keeps;
      if (csv_keeps) {
        EXPECT_TRUE(workbook_keeps) << "station " << index;
      }
    }
    EXPECT_GE(kept_by_workbook, kept_by_csv);
  }
}

TEST(WorkbookTest, ReadsWhatSpreadsheetProgramsSave) {
  // Shared texts with rich-text runs and a phonetic run, a cell without a
  // reference, empty cells left out, prefixed names, absolute targets,
  // rows in any order and a second worksheet before "Stations".
  const std::string shared =
      "<x:si><x:t>0001</x:t></x:si>"
      "<x:si><x:r><x:rPr><x:b/></x:rPr><x:t>EAST </x:t></x:r><x:r><x:t>"
      "WING</x:t></x:r><x:rPh sb=\"0\" eb=\"1\"><x:t>IGNORED</x:t></x:rPh>"
      "</x:si>"
      "<x:si><x:t xml:space=\"preserve\">A &amp; B_x000D__x000A_</x:t></x:si>";
  std::string rows = HeaderRowXml("x:") +
                     StationRowXml(3, SplitLines(ValidSheet())[1], "x:") +
                     "<x:row r=\"2\"><x:c><x:v>1</x:v></x:c><x:c><x:v>0</x:v>"
                     "</x:c><x:c t=\"s\"><x:v>0</x:v></x:c><x:c t=\"s\"><x:v>1"
                     "</x:v></x:c><x:c t=\"s\"><x:v>2</x:v></x:c>"
                     "<x:c r=\"H2\" t=\"str\"><x:f>LOWER(\"ONLINE\")</x:f>"
                     "<x:v>online</x:v></x:c></x:row>";
  for (int row = 4; row <= 513; ++row) {
    rows += StationRowXml(row, SplitLines(ValidSheet())[row - 2], "x:");
  }
  const Sheet sheet = ReadWorkbook(WorkbookWith(rows, shared, "x:", true));
  ASSERT_EQ(sheet.refusal, "");
  EXPECT_EQ(sheet.line_count, kRecordCount);
  EXPECT_EQ(sheet.numbers[0], 2);
  EXPECT_EQ(sheet.numbers[1], 3);
  const SheetLine& first = sheet.lines[0];
  EXPECT_EQ(first.fields[kPortColumn].text, "1");
  EXPECT_EQ(first.fields[kUserIdColumn].text, "0001");
  EXPECT_EQ(first.fields[kLabel1Column].text, "EAST WING");
  EXPECT_EQ(first.fields[kLabel2Column].text, "A & B\r\n");
  EXPECT_EQ(first.fields[kBed1Column].text, "");
  EXPECT_EQ(first.fields[kOnLineColumn].text, "online");
  EXPECT_EQ(sheet.lines[1].fields[kUserIdColumn].text,
            Field(2, kUserIdColumn + 1));
  ASSERT_EQ(sheet.notes.size(), 1u);
  EXPECT_EQ(sheet.notes[0].kind, "formula");
  EXPECT_EQ(FieldName(sheet, sheet.notes[0].line, sheet.notes[0].column, ""),
            "OnLine (H2)");
}

TEST(WorkbookTest, RowsAreFoundAmongCommentsAndQuotedBrackets) {
  // The worksheet is read a row at a time: what stands between rows, and a
  // '>' or "</row>" inside a value, must not cut a row.
  std::string rows = ValidRowsXml();
  rows.insert(rows.find("<row r=\"3\""),
              "<!-- </row> --><?pi x?>\n  ");
  const std::string odd =
      "<row r=\"600\" spans=\"1:12\" x14ac:dyDescent=\"a>b\"><c r=\"A600\">"
      "<v>9</v></c><c r=\"C600\" t=\"inlineStr\"><is><t><![CDATA[</row>]]>"
      "</t></is></c></row><row r=\"601\"/>";
  const Sheet sheet = ReadWorkbook(WorkbookWith(rows + odd));
  ASSERT_EQ(sheet.refusal, "");
  EXPECT_EQ(sheet.line_count, kRecordCount);
  EXPECT_TRUE(sheet.more_lines);  // Row 600 holds values; row 601 none.
  EXPECT_EQ(Imported(sheet), ValidDatabase());
}

TEST(WorkbookTest, CellsThatAreNotTextAreReadAsShownAndTold) {
  const std::string rows =
      HeaderRowXml() +
      "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>0</v></c>"
      "<c r=\"C2\"><v>12</v></c>"                        // Zeros lost.
      "<c r=\"D2\" t=\"n\"><v>1.2E3</v></c>"             // 12E3 as typed.
      "<c r=\"E2\" t=\"b\"><v>1</v></c>"
      "<c r=\"F2\" t=\"e\"><v>#N/A</v></c>"
      "<c r=\"G2\" t=\"inlineStr\"><is><t>\xE5\x8C\x97</t></is></c>"
      "<c r=\"H2\" t=\"n\"/>"                              // openpyxl's empty.
      "<c r=\"I2\"><v>0.5</v></c>"
      "<c r=\"N2\" t=\"inlineStr\"><is><t>note</t></is></c></row>";
  const Sheet sheet = ReadWorkbook(WorkbookWith(rows));
  ASSERT_EQ(sheet.refusal, "");
  const SheetLine& line = sheet.lines[0];
  const std::pair<int, const char*> shown[] = {
      {kUserIdColumn, "12"},   {kLabel1Column, "1200"}, {kLabel2Column, "TRUE"},
      {kBed1Column, "#N/A"},   {kBed2Column, "?"},      {kOnLineColumn, ""},
      {kPriorityColumn, "0.5"}};
  for (const auto& [column, text] : shown) {
    EXPECT_EQ(line.fields[column].text, text) << column;
  }
  std::vector<std::string> notes;
  for (const CellNote& note : sheet.notes) {
    notes.push_back(FieldName(sheet, note.line, note.column, "") + " " +
                    note.text.substr(0, note.text.find(';')));
  }
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "UserId (C2) is the number 12, not text",
                       "Label1 (D2) is the number 1.2E3, not text",
                       "Label2 (E2) is the truth value TRUE, not text",
                       "Bed1 (F2) shows the error #N/A",
                       "Bed2 (G2) holds the character U+5317, which the "
                       "station table cannot hold",
                       "Priority (I2) is the number 0.5, not text",
                       "cell N2 holds a value right of column L"}));
}

TEST(WorkbookTest, FilesNoSpreadsheetProgramSavesAreRefused) {
  const std::string rows = ValidRowsXml();
  std::string many_texts;
  for (int i = 0; i < 200000; ++i) many_texts += "<si/>";
  struct Case {
    const char* what;
    std::string bytes;
    std::string refusal;
  };
  const Case cases[] = {
      {"CSV", ValidSheet(), "it is not a zip file"},
      {"no workbook", ZipOf({{"a", "b"}}), "its part xl/workbook.xml is missing"},
      {"DOCTYPE",
       WorkbookWith(rows, "<!DOCTYPE lol [<!ENTITY a \"aaaa\">]><si/>"),
       "its part xl/texts.xml declares a DOCTYPE or entities"},
      {"malformed", WorkbookWith(rows + "<row r=\"600\"><c></row>"),
       "its part xl/worksheets/stations.xml is not well-formed XML"},
      {"closing tag", WorkbookWith(rows + "<row r=\"600\"></col>"),
       "its part xl/worksheets/stations.xml is not well-formed XML"},
      {"no header", WorkbookWith(rows.substr(rows.find("<row r=\"2\""))),
       "it has no header row"},
      {"other header",
       WorkbookWith("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Port"
                    "</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>UserId"
                    "</t></is></c></row>"),
       "cell B1 holds \"UserId\" where the header Position belongs"},
      {"row twice", WorkbookWith(rows + StationRowXml(2, "1,0,ZZZZ")),
       "its row 2 is there twice"},
      {"cell twice",
       WorkbookWith(rows + "<row r=\"600\"><c r=\"C600\"/><c r=\"C600\"/>"
                           "</row>"),
       "cell C600 is there twice"},
      {"row not closed", WorkbookWith(rows + "<row r=\"600\"><c r=\"C600\"/>"),
       "its part xl/worksheets/stations.xml is not well-formed XML"},
      {"cell of another row",
       WorkbookWith(rows + "<row r=\"600\"><c r=\"A601\"><v>1</v></c></row>"),
       "cell A601 of row 600 is not a cell of it"},
      {"shared texts past the budget", WorkbookWith(rows, many_texts),
       "its part xl/texts.xml has far more cells or texts"},
  };
  for (const Case& c : cases) {
    const Sheet sheet = ReadWorkbook(c.bytes);
    EXPECT_EQ(sheet.refusal.substr(0, c.refusal.size()), c.refusal)
        << c.what << ": " << sheet.refusal;
    EXPECT_EQ(sheet.line_count, 0) << c.what;
    EXPECT_FALSE(sheet.lines[0].present) << c.what;
    // check tells it as one error about the whole file.
    const std::vector<Finding> findings = SheetFindings(sheet);
    ASSERT_EQ(findings.size(), 1u) << c.what;
    EXPECT_TRUE(findings[0].error);
    EXPECT_EQ(findings[0].line, 0);
  }
}

TEST(WorkbookTest, FindingsNameRowsAndCells) {
  // In descending order of stations, one UserId cut and two stations
  // alike.
  std::vector<std::string> lines = SplitLines(ValidSheet());
  lines[0] = "1,0,ABCDE" + lines[0].substr(lines[0].find(',', 4));
  lines[5] = "1,5" + lines[1].substr(lines[1].find(',', 2));
  std::string rows = HeaderRowXml();
  for (int k = 0; k < kRecordCount; ++k) {
    rows += StationRowXml(k + 2, lines[kRecordCount - 1 - k]);
  }
  Sheet sheet = ReadWorkbook(WorkbookWith(rows));
  sheet.file = kWorkbookFile;
  ASSERT_EQ(sheet.refusal, "");
  std::vector<std::string> shown;
  for (const Finding& finding : SheetFindings(sheet)) {
    shown.push_back(FindingLine(finding));
  }
  EXPECT_EQ(shown,
            (std::vector<std::string>{
                "STATIONS.xlsx:512: error: duplicate of row 508: UserId \"" +
                    Field(2, 3) + "\" and bed \"" + Field(2, 6) + "\"",
                "STATIONS.xlsx:513: warning: UserId (C513) \"ABCDE\" is "
                "longer than 4 characters; W keeps \"ABCD\""}));
}

}  // namespace
