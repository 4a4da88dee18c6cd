// STATIONS.xlsx in-process: the export's workbook reads back as the CSV
// export does, and the reader takes what spreadsheet programs save and
// refuses what no spreadsheet program saves.

#include "workbook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "csvreader.h"
#include "findings.h"
#include "fixtures.h"
#include "placement.h"
#include "readstationsdb.h"
#include "readworkbook.h"
#include "useridcheck.h"
#include "writestationsdb.h"
#include "writeworkbook.h"
#include "zip.h"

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

// The export of ValidDatabase() with its part `name` changed by `patch`
// and zipped again, parts in the same order.
std::string PatchedExport(const std::string& name,
                          const std::function<void(std::string&)>& patch) {
  static const std::string exported = WorkbookOf(ValidDatabase());
  ZipReader zip;
  EXPECT_TRUE(zip.Open(exported).ok());
  std::vector<std::pair<std::string, std::string>> parts;
  for (const ZipPart& part : zip.parts()) {
    std::string bytes;
    EXPECT_TRUE(Extract(zip, part.name, kMaxPartSize, bytes).ok());
    if (part.name == name) patch(bytes);
    parts.push_back({part.name, bytes});
  }
  return ZipOf(parts);
}

// The export with cell `reference` as `cell` in the worksheet's XML.
std::string ExportWithCell(const std::string& reference,
                           const std::string& cell) {
  return PatchedExport(kWorksheetPart, [&](std::string& xml) {
    xml = WithCell(xml, reference, cell);
  });
}

// An inline text cell of row 2 holding `inside` as the inside of its <is>.
std::string InlineCell(const std::string& reference,
                       const std::string& inside) {
  return "<c r=\"" + reference + "\" s=\"1\" t=\"inlineStr\"><is>" + inside +
         "</is></c>";
}

// What check says of a workbook's sheet, line by line.
std::vector<std::string> FindingLines(const Sheet& sheet) {
  std::vector<std::string> lines;
  for (Finding finding : SheetFindings(sheet)) {
    finding.file = kWorkbookFile;
    lines.push_back(FindingLine(finding));
  }
  return lines;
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
  // Controls XML cannot hold are escaped, CR too; TAB, LF, DEL and the rest
  // are UTF-8 that XML holds.
  EXPECT_NE(xml.find("_x0000__x0001_"), std::string::npos);
  EXPECT_NE(xml.find("_x0008_\t\n_x000B__x000C__x000D_"), std::string::npos);
  EXPECT_NE(xml.find("&lt;=&gt;"), std::string::npos);
  EXPECT_NE(xml.find("~\x7F\xC2\x80\xC2\x81"), std::string::npos);
  EXPECT_NE(xml.find("_x005F_x0041_"), std::string::npos);
  for (char c : xml) {
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\t' ||
                c == '\n');
  }
  // The XML parser resolves the entities; the cell's bytes are the rest.
  std::string text = xml;
  for (const auto& [entity, c] :
       {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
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
      {"\xC3", "?", 0xFFFD},       // Cut short.
      {"\xC0\x80", "??", 0xFFFD},  // Overlong NUL.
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
  // But that a label's NULs at its end are not written: the import pads a
  // label with them.
  std::vector<std::string> csv_fields = FieldsOf(ReadCsv(CsvOf(db)));
  for (size_t i = 0; i < csv_fields.size(); ++i) {
    const size_t column = i % kFieldsPerLine;
    if (column == kLabel1Column || column == kLabel2Column) {
      std::string& label = csv_fields[i];
      while (!label.empty() && label.back() == '\0') label.pop_back();
    }
  }
  EXPECT_EQ(FieldsOf(sheet), csv_fields);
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
  EXPECT_EQ(FieldName(sheet, sheet.notes[0].line, sheet.notes[0].column),
            "OnLine (H2)");
  // The note names the value that W reads.
  EXPECT_EQ(sheet.notes[0].text.substr(sheet.notes[0].text.rfind(", ")),
            ", \"online\"");
}

TEST(WorkbookTest, RowsAreFoundAmongCommentsAndQuotedBrackets) {
  // The worksheet is read a row at a time: what stands between rows, and a
  // '>' or "</row>" inside a value, must not cut a row.
  std::string rows = ValidRowsXml();
  rows.insert(rows.find("<row r=\"3\""), "<!-- </row> --><?pi x?>\n  ");
  const std::string odd =
      "<row r=\"600\" spans=\"1:12\" xmlns:x14ac=\"http://schemas.microsoft."
      "com/office/spreadsheetml/2009/9/ac\" x14ac:dyDescent=\"a>b\"><c "
      "r=\"A600\">"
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
      "<c r=\"C2\"><v>12</v></c>"             // Zeros lost.
      "<c r=\"D2\" t=\"n\"><v>1.2E3</v></c>"  // 12E3 as typed.
      "<c r=\"E2\" t=\"b\"><v>1</v></c>"
      "<c r=\"F2\" t=\"e\"><v>#N/A</v></c>"
      "<c r=\"G2\" t=\"inlineStr\"><is><t>\xE5\x8C\x97</t></is></c>"
      "<c r=\"H2\" t=\"n\"/>"  // openpyxl's empty.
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
    notes.push_back(FieldName(sheet, note.line, note.column) + " " +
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
      {"no workbook", ZipOf({{"a", "b"}}),
       "its part xl/workbook.xml is missing"},
      {"DOCTYPE",
       WorkbookWith(rows, "<!DOCTYPE lol [<!ENTITY a \"aaaa\">]><si/>"),
       "its part xl/texts.xml declares a DOCTYPE or entities"},
      {"malformed", WorkbookWith(rows + "<row r=\"600\"><c></row>"),
       "its part xl/worksheets/stations.xml is not well-formed XML (line 2: "
       "the end tag </row> where </c> belongs)"},
      {"closing tag", WorkbookWith(rows + "<row r=\"600\"></col>"),
       "its part xl/worksheets/stations.xml is not well-formed XML (line 2: "
       "the end tag </col> where </row> belongs)"},
      {"no header", WorkbookWith(rows.substr(rows.find("<row r=\"2\""))),
       "its sheet \"Stations\" has no header row"},
      {"other header",
       WorkbookWith("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Port"
                    "</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>UserId"
                    "</t></is></c></row>"),
       "cell B1 of its sheet \"Stations\" holds \"UserId\" where the header "
       "Position belongs"},
      {"row twice", WorkbookWith(rows + StationRowXml(2, "1,0,ZZZZ")),
       "row 2 of its sheet \"Stations\" is there twice"},
      {"header row twice", WorkbookWith(rows + HeaderRowXml()),
       "row 1 of its sheet \"Stations\" is there twice"},
      {"cell twice",
       WorkbookWith(rows + "<row r=\"600\"><c r=\"C600\"/><c r=\"C600\"/>"
                           "</row>"),
       "cell C600 of its sheet \"Stations\" is there twice"},
      {"row not closed", WorkbookWith(rows + "<row r=\"600\"><c r=\"C600\"/>"),
       "its part xl/worksheets/stations.xml is not well-formed XML (line 2: "
       "the end tag </sheetData> where </row> belongs)"},
      {"cell of another row",
       WorkbookWith(rows + "<row r=\"600\"><c r=\"A601\"><v>1</v></c></row>"),
       "cell A601 of its sheet \"Stations\" is inside row 600"},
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

// Each a cell of the export's worksheet as a spreadsheet program (or a
// person with an editor) may write it: the text XML says it holds is the
// field read, the label the import stores, and check has nothing to say.
TEST(WorkbookTest, PatchedExportReadsEveryTextAsXmlSays) {
  struct Case {
    const char* what;
    std::string reference;  // The cell of row 2.
    std::string inside;     // The inside of its <is>.
    std::string field;      // Its field as read.
  };
  const std::string spaces(16, ' ');
  const Case cases[] = {
      {"16 spaces as LibreOffice saves them", "D2",
       "<t xml:space=\"preserve\">" + spaces + "</t>", spaces},
      {"3 spaces", "D2", "<t xml:space=\"preserve\">   </t>", "   "},
      {"spaces without xml:space", "D2", "<t>  </t>", "  "},
      {"a run of spaces before a run of text", "D2",
       "<r><t xml:space=\"preserve\">  </t></r><r><t>WARD</t></r>", "  WARD"},
      {"CDATA", "D2", "<t><![CDATA[WARD 7]]></t>", "WARD 7"},
      {"CDATA of a UserId", "C2", "<t><![CDATA[0042]]></t>", "0042"},
      {"text around CDATA", "D2",
       "<t>W<![CDATA[AR]]>D &amp; <![CDATA[<7>]]></t>", "WARD & <7>"},
      {"a comment inside", "D2", "<t>WARD<!-- --> 7</t>", "WARD 7"},
      {"a processing instruction inside", "D2", "<t>WARD<?x y?> 7</t>",
       "WARD 7"},
      {"CR LF as written", "D2", "<t>A\r\nB</t>", "A\nB"},
      {"a lone CR as written", "D2", "<t>A\rB</t>", "A\nB"},
      {"a CR by reference", "D2", "<t>A&#13;B</t>", "A\rB"},
      {"a CR as an escape", "D2", "<t>A_x000D_B</t>", "A\rB"},
      {"character references", "D2", "<t>&#87;&#x41;RD &#xFC;</t>",
       "WARD \xFC"},
      {"entities", "D2", "<t>&lt;A&amp;B&gt; &quot;&apos;</t>", "<A&B> \"'"},
      {"DEL and a C1 character as they are", "D2", "<t>A\x7F\xC2\x85</t>",
       "A\x7F\x85"},
  };
  for (const Case& c : cases) {
    const Sheet sheet = ReadWorkbook(
        ExportWithCell(c.reference, InlineCell(c.reference, c.inside)));
    ASSERT_EQ(sheet.refusal, "") << c.what;
    const int column = c.reference[0] - 'A';
    EXPECT_EQ(sheet.lines[0].fields[column].text, c.field) << c.what;
    EXPECT_TRUE(sheet.notes.empty()) << c.what;
    const std::string db = Imported(sheet);
    if (column == kLabel1Column) {
      std::string label = c.field;
      label.resize(kLabelSize, '\0');
      EXPECT_EQ(db.substr(10, kLabelSize), label) << c.what;
    }
  }
}

// `xml` with its cell `reference` changed by `patch`, from its start tag to
// its end.
std::string WithCellPatched(std::string xml, const std::string& reference,
                            const std::function<void(std::string&)>& patch) {
  const size_t start = xml.find("<c r=\"" + reference + "\"");
  const size_t tag_end = xml.find('>', start);
  const size_t end =
      xml[tag_end - 1] == '/' ? tag_end + 1 : xml.find("</c>", start) + 4;
  std::string cell = xml.substr(start, end - start);
  patch(cell);
  xml.replace(start, end - start, cell);
  return xml;
}

// The cases where the reader read one workbook otherwise than LibreOffice,
// openpyxl and Python's zipfile do, each a patch of the export: names are
// matched by their namespace, an element of another namespace is passed
// over with all it holds, an index is read through the space around it, a
// reference in lower case names its cell as in capitals. Label1 of station
// 0 is read as the others read it; nothing else changes.
TEST(WorkbookTest, PatchedExportIsReadAsOtherProgramsReadIt) {
  const std::string label = Field(1, kLabel1Column + 1);
  const auto d2 = [](const std::function<void(std::string&)>& patch) {
    return PatchedExport(kWorksheetPart, [&](std::string& xml) {
      xml = WithCellPatched(xml, "D2", patch);
    });
  };
  const auto insert = [](std::string before, std::string text) {
    return [before, text](std::string& cell) {
      cell.insert(cell.find(before), text);
    };
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string field;
  };
  const Case cases[] = {
      {"a type of another namespace", d2([](std::string& cell) {
         cell.insert(cell.find(" t=\"s\"") + 6,
                     " xmlns:y=\"urn:other\" y:t=\"inlineStr\"");
         cell.insert(cell.find("</c>"), "<is><t>FOREIGN</t></is>");
       }),
       label},
      {"a value of another namespace first",
       d2(insert("<v>", "<y:v xmlns:y=\"urn:other\">99</y:v>")), label},
      {"a cell of another namespace before it",
       d2(insert("<c",
                 "<c xmlns=\"urn:other\" r=\"D2\" t=\"inlineStr\">"
                 "<is><t>FOREIGN</t></is></c>")),
       label},
      {"a text of another namespace after its own",
       ExportWithCell("D2", InlineCell("D2",
                                       "<t>AB</t><x:t xmlns:x=\"urn:"
                                       "other\">ZZ</x:t>")),
       "AB"},
      {"an element of another namespace inside its text",
       ExportWithCell("D2", InlineCell("D2",
                                       "<t>A<x:b xmlns:x=\"urn:other\">"
                                       "ZZ</x:b>B</t>")),
       "AB"},
      {"space around a shared text's index", d2([](std::string& cell) {
         cell.replace(cell.find("<v>"), 3, "<v> \n");
         cell.insert(cell.find("</v>"), " ");
       }),
       label},
      {"a reference in lower case",
       d2([](std::string& cell) { cell.replace(3, 4, "r=\"d"); }), label},
  };
  std::string expected = ValidDatabase();
  for (const Case& c : cases) {
    const Sheet sheet = ReadWorkbook(c.bytes);
    ASSERT_EQ(sheet.refusal, "") << c.what;
    EXPECT_EQ(sheet.lines[0].fields[kLabel1Column].text, c.field) << c.what;
    EXPECT_EQ(FindingLines(sheet), std::vector<std::string>{}) << c.what;
    std::string label_bytes = c.field;
    label_bytes.resize(kLabelSize, '\0');
    expected.replace(10, kLabelSize, label_bytes);
    EXPECT_EQ(Imported(sheet), expected) << c.what;
    expected = ValidDatabase();
  }
}

// The export in strict Office Open XML, whose namespaces and relationship
// types are other URIs of the same vocabulary, reads as the export does.
TEST(WorkbookTest, StrictNamespacesAreTheSameVocabulary) {
  static const std::string exported = WorkbookOf(ValidDatabase());
  ZipReader zip;
  ASSERT_TRUE(zip.Open(exported).ok());
  const std::pair<std::string, std::string> strict[] = {
      {kSpreadsheetMlNamespace, kStrictSpreadsheetMlNamespace},
      {kRelationshipsNamespace, kStrictRelationshipsNamespace}};
  std::vector<std::pair<std::string, std::string>> parts;
  for (const ZipPart& part : zip.parts()) {
    std::string bytes;
    ASSERT_TRUE(Extract(zip, part.name, kMaxPartSize, bytes).ok());
    for (const auto& [transitional, other] : strict) {
      for (size_t at; (at = bytes.find(transitional)) != std::string::npos;) {
        bytes.replace(at, transitional.size(), other);
      }
    }
    parts.push_back({part.name, bytes});
  }
  const Sheet sheet = ReadWorkbook(ZipOf(parts));
  ASSERT_EQ(sheet.refusal, "");
  EXPECT_TRUE(sheet.notes.empty());
  EXPECT_EQ(Imported(sheet), ValidDatabase());
}

// The export's parts, stored, in a zip file that holds a second reading
// beside the export's: another worksheet part that a reader who takes the
// last end record, trusts the directory's size, or cuts a name at a NUL
// reads in place of the export's. Each is refused.
TEST(WorkbookTest, ZipOfTwoReadingsIsRefused) {
  static const std::string exported = WorkbookOf(ValidDatabase());
  ZipReader zip;
  ASSERT_TRUE(zip.Open(exported).ok());
  std::vector<RawPart> parts;
  for (const ZipPart& part : zip.parts()) {
    RawPart& raw = parts.emplace_back();
    raw.name = part.name;
    ASSERT_TRUE(Extract(zip, part.name, kMaxPartSize, raw.data).ok());
  }
  RawPart other{kWorksheetPart, parts[0].data};
  for (const RawPart& part : parts) {
    if (part.name == kWorksheetPart) other.data = part.data;
  }
  other.data =
      WithCell(other.data, "D2", InlineCell("D2", "<t>ALTERNATIVE</t>"));
  std::string body, directory, second_directory;
  for (const RawPart& part : parts) {
    directory += DirectoryRecord(part, body.size());
    body += LocalRecord(part);
  }
  const size_t other_at = body.size();
  body += LocalRecord(other);
  for (size_t i = 0, at = 0; i < parts.size(); ++i) {
    second_directory += parts[i].name == kWorksheetPart
                            ? DirectoryRecord(other, other_at)
                            : DirectoryRecord(parts[i], at);
    at += LocalRecord(parts[i]).size();
  }
  const size_t n = parts.size();
  RawPart cut = other;
  cut.name += std::string("\0x", 2);
  std::string cut_body = body.substr(0, other_at) + LocalRecord(cut);
  struct Case {
    const char* what;
    std::string bytes;
    std::string refusal;
  };
  const Case cases[] = {
      {"an end record in the comment of the end record",
       body + directory +
           EndRecord(
               n, directory.size(), body.size(),
               second_directory + EndRecord(n, second_directory.size(),
                                            body.size() + directory.size() +
                                                kEndOfDirectorySize)),
       "the zip file is damaged: it has two end records"},
      {"a directory of one record more than counted",
       body + directory + DirectoryRecord(other, other_at) +
           EndRecord(n, directory.size() + DirectoryRecord(other, 0).size(),
                     body.size()),
       "the zip file is damaged: its directory holds more than its end "
       "record counts"},
      {"a name that goes on after a NUL",
       cut_body + directory + DirectoryRecord(cut, other_at) +
           EndRecord(n + 1, directory.size() + DirectoryRecord(cut, 0).size(),
                     cut_body.size()),
       "the zip file is damaged: it holds two parts named " +
           std::string(kWorksheetPart)},
  };
  for (const Case& c : cases) {
    const Sheet sheet = ReadWorkbook(c.bytes);
    EXPECT_EQ(sheet.refusal, c.refusal) << c.what;
    EXPECT_EQ(sheet.line_count, 0) << c.what;
  }
  // The export stored as the attack stores it reads back, and so does the
  // other sheet in place of the export's.
  EXPECT_EQ(Imported(ReadWorkbook(RawZip(parts))), ValidDatabase());
  for (RawPart& part : parts) {
    if (part.name == kWorksheetPart) part = other;
  }
  const Sheet alternative = ReadWorkbook(RawZip(parts));
  ASSERT_EQ(alternative.refusal, "");
  EXPECT_EQ(alternative.lines[0].fields[kLabel1Column].text, "ALTERNATIVE");
}

// What is not well-formed XML, or no workbook a spreadsheet program
// writes, in the export's worksheet or its zip: the exact refusal.
TEST(WorkbookTest, PatchedExportIsRefusedWithItsPartLineAndCause) {
  const auto cell = [](const std::string& inside) {
    return ExportWithCell("D2", InlineCell("D2", inside));
  };
  const auto worksheet = [](const std::function<void(std::string&)>& patch) {
    return PatchedExport(kWorksheetPart, patch);
  };
  const std::string part = "its part xl/worksheets/sheet1.xml ";
  const std::string malformed = part + "is not well-formed XML (line 2: ";
  std::string nested = "<c r=\"D2\">";
  for (int i = 0; i < 50000; ++i) nested += "<x>";
  for (int i = 0; i < 50000; ++i) nested += "</x>";
  nested += "</c>";
  // The first part's local header as the zip holds it: its name at 30.
  const std::string exported = WorkbookOf(ValidDatabase());
  std::string renamed = exported;
  renamed[kLocalHeaderSize] = '{';
  std::vector<std::pair<std::string, std::string>> twice;
  {
    ZipReader zip;
    ASSERT_TRUE(zip.Open(exported).ok());
    for (const ZipPart& p : zip.parts()) {
      std::string bytes;
      ASSERT_TRUE(Extract(zip, p.name, kMaxPartSize, bytes).ok());
      twice.push_back({p.name, bytes});
    }
    twice.push_back({kWorksheetPart, "<worksheet/>"});
  }
  struct Case {
    const char* what;
    std::string bytes;
    std::string refusal;
  };
  const Case cases[] = {
      {"a bare '&'", cell("<t>A & B</t>"),
       malformed + "an '&' that begins no entity or character reference)"},
      {"an entity XML does not define", cell("<t>A&nbsp;B</t>"),
       malformed + "the entity &nbsp;, which XML does not define)"},
      {"a reference to NUL", cell("<t>&#0;</t>"),
       malformed +
           "a reference to the character U+0000, which XML does not allow)"},
      {"a raw control character", cell("<t>A\x01</t>"),
       malformed + "the character U+0001, which XML does not allow)"},
      {"Latin-1 where UTF-8 belongs", cell("<t>Z\xFCrich</t>"),
       malformed + "the byte 0xFC, which is not UTF-8)"},
      {"'<' in an attribute", ExportWithCell("D2", "<c r=\"D2\" s=\"<\"/>"),
       malformed + "a '<' in the value of the attribute s)"},
      {"crossed tags", cell("<t>A</is></t>"),
       malformed + "the end tag </is> where </t> belongs)"},
      {"a prefix that nothing binds",
       ExportWithCell("D2", "<c r=\"D2\" s=\"1\" y:t=\"s\"/>"),
       malformed + "the attribute y:t, whose prefix y no declaration binds)"},
      {"two attributes of one expanded name",
       ExportWithCell("D2",
                      "<c r=\"D2\" xmlns:a=\"urn:u\" xmlns:b=\"urn:u\" "
                      "a:t=\"s\" b:t=\"n\"/>"),
       malformed + "the attributes a:t and b:t, one name of one namespace)"},
      {"the prefix xml bound again",
       ExportWithCell("D2", "<c r=\"D2\" xmlns:xml=\"urn:other\"/>"),
       malformed + "the prefix xml bound to another namespace than its own)"},
      {"a worksheet of no namespace", worksheet([](std::string& xml) {
         xml.replace(xml.find(" xmlns=\""), 8, " xmlns:none=\"");
       }),
       "its part xl/worksheets/sheet1.xml is not a worksheet"},
      {"50,000 elements nested in a cell", ExportWithCell("D2", nested),
       part + "holds far more than a spreadsheet program writes (line 2: "
              "elements nested more than 100 deep)"},
      {"100,000 elements never closed", worksheet([](std::string& xml) {
         std::string open;
         for (int i = 0; i < 100000; ++i) open += "<a>";
         xml.insert(xml.find("<sheetViews>"), open);
       }),
       part + "holds far more than a spreadsheet program writes (line 2: "
              "elements nested more than 100 deep)"},
      {"a DOCTYPE", worksheet([](std::string& xml) {
         xml.insert(xml.find("<worksheet"), "<!DOCTYPE w [<!ENTITY e \"x\">]>");
       }),
       part + "declares a DOCTYPE or entities, which no spreadsheet program "
              "writes"},
      {"another encoding", worksheet([](std::string& xml) {
         xml.replace(xml.find("UTF-8"), 5, "ISO-8859-1");
       }),
       part + "is not in UTF-8 (line 1: it declares the encoding ISO-8859-1)"},
      {"the header row twice", worksheet([](std::string& xml) {
         const size_t start = xml.find("<row r=\"1\">");
         const size_t end = xml.find("<row r=\"2\">");
         xml.insert(end, xml.substr(start, end - start));
       }),
       "row 1 of its sheet \"Stations\" is there twice"},
      {"the worksheet twice in the zip", ZipOf(twice),
       "the zip file is damaged: it holds two parts named "
       "xl/worksheets/sheet1.xml"},
      {"a local header of another name", renamed,
       "its part [Content_Types].xml is damaged: its header gives another "
       "name"},
      {"a workbook saved with a password",
       std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) +
           std::string(4096, '\0'),
       "it is an Excel workbook of the old format (.xls) or one saved with a "
       "password: open it in the spreadsheet program and save it as an Excel "
       "workbook (.xlsx) without a password"},
  };
  for (const Case& c : cases) {
    const Sheet sheet = ReadWorkbook(c.bytes);
    EXPECT_EQ(sheet.refusal, c.refusal) << c.what;
    EXPECT_EQ(sheet.line_count, 0) << c.what;
  }
}

// What check says of a sheet whose values W would pass over: letters of
// only spaces, a value right of column L in a row of no station, a hidden
// sheet; a sheet named in another case is still the stations' sheet.
TEST(WorkbookTest, PatchedExportTellsWhatWPassesOver) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {"letters of only spaces",
       ExportWithCell("L2",
                      InlineCell("L2", "<t xml:space=\"preserve\">   </t>")),
       {"STATIONS.xlsx:2: warning: Letters (L2) \"   \" hold characters other "
        "than A to P, which W passes over"}},
      {"a value right of column L in a row of no station",
       PatchedExport(kWorksheetPart,
                     [](std::string& xml) {
                       xml.insert(xml.find("</sheetData>"),
                                  "<row r=\"600\"><c r=\"N600\" "
                                  "t=\"inlineStr\"><is><t>note</t></is></c>"
                                  "</row><row r=\"601\"><c r=\"P601\"><v>7"
                                  "</v></c><c r=\"Q601\"><f>1+1</f></c></row>"
                                  "<row r=\"602\"><c r=\"M602\" t=\"s\">"
                                  "<v>99999</v></c></row>");
                     }),
       {"STATIONS.xlsx:600: warning: cell N600 holds a value right of column "
        "L in a row without a station; W reads only columns A to L",
        "STATIONS.xlsx:601: warning: cell P601 holds a value right of column "
        "L in a row without a station; W reads only columns A to L"}},
      {"a hidden sheet",
       PatchedExport(kWorkbookPart,
                     [](std::string& xml) {
                       xml.insert(xml.find(" sheetId="), " state=\"hidden\"");
                     }),
       {"STATIONS.xlsx: warning: its sheet \"Stations\" is hidden; W reads "
        "it all the same"}},
      {"the sheet named in capitals",
       PatchedExport(kWorkbookPart,
                     [](std::string& xml) {
                       xml.replace(xml.find("\"Stations\""), 10,
                                   "\"Notes\" sheetId=\"9\" r:id=\"rId9\"/>"
                                   "<sheet name=\"STATIONS\"");
                     }),
       {}},
  };
  for (const Case& c : cases) {
    Sheet sheet = ReadWorkbook(c.bytes);
    sheet.file = kWorkbookFile;
    ASSERT_EQ(sheet.refusal, "") << c.what;
    EXPECT_EQ(sheet.line_count, kRecordCount) << c.what;
    std::vector<std::string> shown;
    for (const Finding& finding : SheetFindings(sheet)) {
      shown.push_back(FindingLine(finding));
    }
    EXPECT_EQ(shown, c.findings) << c.what;
  }
}

// A text as typed into a cell, in UTF-8, spelt as XML in one of the ways
// spreadsheet programs and editors spell it, each its own code here, apart
// from the export's.
std::string Spelt(const std::string& typed_text, int way) {
  // The format's own escape first: an '_' that would begin one as _x005F_.
  std::string typed;
  for (size_t i = 0; i < typed_text.size(); ++i) {
    typed += typed_text.compare(i, 2, "_x") == 0 ? "_x005F_"
                                                 : typed_text.substr(i, 1);
  }
  // Character data: XML's own characters as entities, CR by reference
  // (as written it would be a line end).
  const auto data = [](const std::string& text) {
    std::string xml;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '&') {
        xml += "&amp;";
      } else if (c == '<') {
        xml += "&lt;";
      } else if (c == '>') {
        xml += "&gt;";
      } else if (c == '\r') {
        xml += "&#13;";
      } else {
        xml += c;
      }
    }
    return xml;
  };
  const auto t = [&](const std::string& text, bool preserve) {
    return std::string(preserve ? "<t xml:space=\"preserve\">" : "<t>") +
           data(text) + "</t>";
  };
  const bool spaces =
      !typed.empty() && (typed.front() == ' ' || typed.back() == ' ');
  const bool has_cr = typed.find('\r') != std::string::npos;
  switch (way) {
    case 0:  // As the export spells it.
      return t(typed, spaces);
    case 1:  // Without xml:space, which no reader needs.
      return t(typed, false);
    case 2: {  // In rich-text runs, split in the middle.
      size_t half = typed.size() / 2;
      while (half > 0 && (typed[half] & 0xC0) == 0x80) --half;
      return "<r><rPr><b/></rPr>" + t(typed.substr(0, half), true) + "</r><r>" +
             t(typed.substr(half), true) + "</r>";
    }
    case 3:  // In CDATA, unless a CR in it would end a line.
      if (has_cr || typed.find("]]>") != std::string::npos)
        return t(typed, true);
      return "<t><![CDATA[" + typed + "]]></t>";
    case 4: {  // A comment and a processing instruction in the middle.
      const std::string xml = t(typed, spaces);
      const size_t middle = xml.find('>') + 1;
      return xml.substr(0, middle) + "<!-- typed -->" + xml.substr(middle, 0) +
             "<?pi x?>" + xml.substr(middle);
    }
    case 5: {  // Every character by reference.
      std::string xml = "<t>";
      for (size_t i = 0; i < typed.size();) {
        const unsigned char b = static_cast<unsigned char>(typed[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1   ? b
                     : n == 2 ? b & 0x1F
                     : n == 3 ? b & 0x0F
                              : b & 0x07;
        for (int k = 1; k < n; ++k) c = c << 6 | (typed[i + k] & 0x3F);
        xml += "&#" + std::to_string(c) + ";";
        i += static_cast<size_t>(n);
      }
      return xml + "</t>";
    }
    default: {  // A line end written as CR LF, as Windows editors do.
      std::string xml = t(typed, spaces);
      for (size_t at = 0; (at = xml.find('\n', at)) != std::string::npos;
           at += 2) {
        xml.insert(at, "\r");
      }
      return xml;
    }
  }
}

// Whether `record` holds in `column` exactly `typed` (ISO-8859-1 bytes), but
// for the padding of a short UserId, the blank label token and letters in
// any order and case.
bool StoredAsTyped(int column, const std::string& typed,
                   const StationRecord& record) {
  switch (column) {
    case kUserIdColumn: {
      if (typed.empty() || typed.size() > static_cast<size_t>(kUserIdSize)) {
        return false;
      }
      std::string id = typed;
      id.insert(0, kUserIdSize - id.size(), '0');
      return id == std::string(record.UserId, kUserIdSize);
    }
    case kLabel1Column:
    case kLabel2Column: {
      std::string label =
          typed == kLabelBlankToken ? std::string(kLabelSize, ' ') : typed;
      if (label.size() > static_cast<size_t>(kLabelSize)) return false;
      label.resize(kLabelSize, '\0');
      return label == std::string(column == kLabel1Column ? record.Label1
                                                          : record.Label2,
                                  kLabelSize);
    }
    case kBed1Column:
    case kBed2Column:
      return typed == std::string(1, (column == kBed1Column ? record.Bed1
                                                            : record.Bed2)[0]);
    case kOnLineColumn:
      return typed == TokenOf(kOnLineTokens, record.OnLine);
    case kPriorityColumn:
      return typed == TokenOf(kPriorityTokens, record.Priority);
    case kPrivacyColumn:
      return typed == TokenOf(kPrivacyTokens, record.Privacy);
    case kPagingColumn:
      return typed == TokenOf(kPagingTokens, record.PagingEnabled);
    default: {
      uint16_t letters = 0;
      for (char c : typed) {
        if (LetterBit(c) == 0) return false;
        letters |= LetterBit(c);
      }
      return letters == record.LetterMask;
    }
  }
}

// check's promise on workbooks: a cell of the sample's export retyped, in
// any way XML spells a text; check says nothing if and only if W stores
// exactly the text typed (and every other station as it was), and the
// reader reads the text XML says, whatever the spelling.
TEST(WorkbookTest, CheckIsCleanExactlyWhenTheImportStoresTheTypedText) {
  // Texts typed into a column: (column, typed as UTF-8).
  const std::vector<std::pair<int, std::string>> typings = {
      {kUserIdColumn, "12"},
      {kUserIdColumn, "0012"},
      {kUserIdColumn, "8101"},
      {kUserIdColumn, "abcd"},
      {kUserIdColumn, "ABCDE"},
      {kUserIdColumn, " 12"},
      {kUserIdColumn, "1_x0"},
      {kLabel1Column, "WARD 7"},
      {kLabel1Column, "  WARD"},
      {kLabel1Column, "WARD  "},
      {kLabel1Column, std::string(16, ' ')},
      {kLabel2Column, "   "},
      {kLabel2Column, "16CharLabelBlank"},
      {kLabel2Column, std::string(20, 'x')},
      {kLabel1Column, "Z\xC3\xBCrich"},
      {kLabel1Column, "A\nB"},
      {kLabel1Column, "A\rB"},
      {kLabel2Column, "A\tB"},
      {kLabel2Column, "\x7F\xC2\x85"},
      {kLabel2Column, "A&B<C>]]>"},
      {kLabel1Column, "_x0041_ ok"},
      {kLabel1Column, "\xE5\x8C\x97 WING"},
      {kLabel2Column, ""},
      {kBed1Column, "A"},
      {kBed1Column, "AB"},
      {kBed2Column, "1"},
      {kBed2Column, " "},
      {kOnLineColumn, "online"},
      {kOnLineColumn, "offline"},
      {kOnLineColumn, "Online"},
      {kOnLineColumn, "online "},
      {kPriorityColumn, "priority"},
      {kPriorityColumn, "pers attn"},
      {kPrivacyColumn, "private"},
      {kPagingColumn, "paging disabled"},
      {kLetterColumn, "ACP"},
      {kLetterColumn, "acp"},
      {kLetterColumn, "   "},
      {kLetterColumn, "AXP"},
      {kLetterColumn, "A C"},
      {kLetterColumn, ""},
  };
  constexpr int kWays = 7;
  // The export's parts, and the spelling of a cell of row `row`.
  const std::string db = SampleFile("STATIONS.DB");
  const std::string exported = WorkbookOf(db);
  std::mt19937 random(20261216);
  int clean = 0, surprises = 0, cases = 0;
  for (const auto& [column, typed] : typings) {
    for (int way = 0; way < kWays; ++way) {
      ++cases;
      const int row = 2 + static_cast<int>(random() % kRecordCount);
      const std::string reference = CellName(column, row);
      const std::string cell = "<c r=\"" + reference +
                               "\" s=\"1\" t=\"inlineStr\"><is>" +
                               Spelt(typed, way) + "</is></c>";
      ZipReader zip;
      ASSERT_TRUE(zip.Open(exported).ok());
      std::vector<std::pair<std::string, std::string>> parts;
      for (const ZipPart& part : zip.parts()) {
        std::string bytes;
        ASSERT_TRUE(Extract(zip, part.name, kMaxPartSize, bytes).ok());
        if (part.name == kWorksheetPart) {
          const size_t start = bytes.find("<c r=\"" + reference + "\"");
          const size_t tag_end = bytes.find('>', start);
          const size_t end = bytes[tag_end - 1] == '/'
                                 ? tag_end + 1
                                 : bytes.find("</c>", start) + 4;
          bytes.replace(start, end - start, cell);
        }
        parts.push_back({part.name, bytes});
      }
      Sheet sheet = ReadWorkbook(ZipOf(parts));
      ASSERT_EQ(sheet.refusal, "") << reference << " " << way;
      // The bytes typed: each character of U+0000 to U+00FF as the byte of
      // its number, any other as '?'.
      std::string bytes;
      bool lost = false;
      for (size_t i = 0; i < typed.size();) {
        const unsigned char b = static_cast<unsigned char>(typed[i]);
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const char32_t c = n == 1   ? b
                           : n == 2 ? (b & 0x1F) << 6 | (typed[i + 1] & 0x3F)
                                    : 0x100;
        lost = lost || c > 0xFF;
        bytes += c > 0xFF ? '?' : static_cast<char>(c);
        i += n;
      }
      const int line = row - 2;
      EXPECT_EQ(sheet.lines[line].fields[column].text,
                bytes.substr(0, kMaxFieldLength))
          << "way " << way << " of " << Quoted(typed);
      // A label that the CSV sheet could not carry is a warning for a later
      // export to CSV, not for this import.
      std::vector<Finding> findings = SheetFindings(sheet);
      std::erase_if(findings, [](const Finding& finding) {
        return finding.kind == "CSV character";
      });
      const bool check_clean = findings.empty();
      clean += check_clean;
      // W refuses a sheet of duplicates, and stores nothing then.
      const bool refused = !UserIdCheck(sheet).done();
      std::string imported;
      SilentImportReport silent;
      ImportStations(sheet, imported, silent);
      StationRecord record;
      std::memcpy(static_cast<void*>(&record),
                  imported.data() + size_t{kRecordSize} * line, kRecordSize);
      const bool others_kept =
          imported.substr(0, size_t{kRecordSize} * line) ==
              db.substr(0, size_t{kRecordSize} * line) &&
          imported.substr(size_t{kRecordSize} * (line + 1)) ==
              db.substr(size_t{kRecordSize} * (line + 1));
      const bool as_typed = !lost && !refused && others_kept &&
                            StoredAsTyped(column, bytes, record);
      if (check_clean != as_typed) {
        ++surprises;
        ADD_FAILURE() << (check_clean ? "check passed " : "check warned of ")
                      << Quoted(bytes) << " in " << reference << " (way " << way
                      << "), which W stores "
                      << (as_typed ? "as typed" : "otherwise");
      }
    }
  }
  std::cout << cases << " retyped cells: " << clean << " clean by check, "
            << surprises << " surprises\n";
  EXPECT_EQ(surprises, 0);
  EXPECT_GT(clean, cases / 4);  // Enough clean ones to judge.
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

// The rows of ValidSheet() from row `first` on, after `above` (the XML of
// the rows above them, the header's among them).
std::string StationRowsFrom(int first, const std::string& above) {
  std::string rows = above;
  int row = first;
  for (const std::string& line : SplitLines(ValidSheet())) {
    rows += StationRowXml(row++, line);
  }
  return rows;
}

// The dates that numbers of a date's format stand for, in both date
// systems, and the format codes that are a date's or a time's.
TEST(WorkbookTest, DatesAreReadAsSpreadsheetProgramsShowThem) {
  struct Serial {
    const char* value;
    bool date1904;
    const char* shown;
  };
  const Serial serials[] = {
      {"1", false, "1900-01-01"},
      {"59", false, "1900-02-28"},
      {"60", false, "1900-02-29"},  // The leap day Lotus counted.
      {"61", false, "1900-03-01"},
      {"45292", false, "2024-01-01"},
      {"45293", false, "2024-01-02"},
      {"4.5293E4", false, "2024-01-02"},
      {"45351", false, "2024-02-29"},
      {"2958465", false, "9999-12-31"},
      {"2958466", false, ""},
      {"-1", false, ""},
      {"x", false, ""},
      {"0", true, "1904-01-01"},
      {"43831", true, "2024-01-02"},
      {"2957003", true, "9999-12-31"},
      {"2957004", true, ""},
      {"45293.5", false, "2024-01-02 12:00"},
      {"45293.999999999", false, "2024-01-03"},  // To the nearest second.
      {"0.5", false, "12:00"},
      {"0.0000115740740741", false, "00:00:01"},
      {"0", false, "00:00"},
      {"0.5", true, "12:00"},
  };
  for (const Serial& c : serials) {
    EXPECT_EQ(DateOfNumber(c.value, c.date1904), c.shown)
        << c.value << (c.date1904 ? " (1904)" : "");
  }
  EXPECT_EQ(DateOfText("2024-01-02T00:00:00Z"), "2024-01-02");
  EXPECT_EQ(DateOfText("2024-01-02T00:00:00.000"), "2024-01-02");
  EXPECT_EQ(DateOfText("2024-01-02T12:30:00"), "2024-01-02 12:30:00");
  EXPECT_EQ(DateOfText("2024-01-02"), "2024-01-02");

  const std::pair<const char*, bool> codes[] = {
      {"yyyy\\-mm\\-dd", true},
      {"d/m/yy h:mm", true},
      {"[$-409]mmmm", true},
      {"[h]:mm:ss", true},
      {"hh:mm AM/PM", true},
      {"General", false},
      {"@", false},
      {"0.00E+00", false},
      {"#,##0.00", false},
      {"[Red]0.00;[Blue]\\-0.00", false},
      {"\"TRUE\";\"TRUE\";\"FALSE\"", false},
      {"0\" days\"", false},
      {"0\\d", false},
      {"_d0", false},
      {"*s0", false},
  };
  for (const auto& [code, date] : codes) {
    EXPECT_EQ(IsDateFormatCode(code), date) << code;
  }
}

// A title above the header: the header is taken in any of rows 1 to 5
// where no row above it reads as a station's, and the stations are those
// below it, named by their own rows; otherwise the refusals of a sheet
// without a header stand.
TEST(WorkbookTest, HeaderBelowATitleIsTakenAndTold) {
  const std::string title = TextRowXml(1, "Installation North, ward 3");
  const std::string station_row = StationRowXml(2, SplitLines(ValidSheet())[0]);
  struct Case {
    const char* what;
    std::string rows;
    int header_row;       // 0 where the sheet is refused.
    std::string refusal;  // The start of it.
  };
  const Case cases[] = {
      {"a title in row 1", StationRowsFrom(3, title + HeaderRowXml("", 2)), 2,
       ""},
      {"a title, an empty row and a date line",
       StationRowsFrom(5, title + "<row r=\"2\"/>" +
                              TextRowXml(3, "printed 2024-01-02") +
                              HeaderRowXml("", 4)),
       4, ""},
      {"row 1 left out", StationRowsFrom(3, HeaderRowXml("", 2)), 2, ""},
      {"the header in row 5", StationRowsFrom(6, title + HeaderRowXml("", 5)),
       5, ""},
      {"the header in row 6", StationRowsFrom(7, title + HeaderRowXml("", 6)),
       0,
       "cell A1 of its sheet \"Stations\" holds \"Installation North, ward 3\" "
       "where the header Port belongs"},
      {"a station above the header",
       StationRowsFrom(4, title + station_row + HeaderRowXml("", 3)), 0,
       "its sheet \"Stations\" has its header in row 3, below a station in row "
       "2: W reads only the rows below the header; move it to row 1, or "
       "export again"},
      {"no header in the first rows", StationRowsFrom(1, ""), 0,
       "cell A1 of its sheet \"Stations\" holds \"1\" where the header Port "
       "belongs"},
      {"no row 1 and no header", StationRowsFrom(3, ""), 0,
       "its sheet \"Stations\" has no header row (row 1"},
  };
  for (const Case& c : cases) {
    const Sheet sheet = ReadWorkbook(WorkbookWith(c.rows));
    if (c.header_row == 0) {
      EXPECT_EQ(sheet.refusal.substr(0, c.refusal.size()), c.refusal)
          << c.what << ": " << sheet.refusal;
      EXPECT_EQ(sheet.line_count, 0) << c.what;
      continue;
    }
    ASSERT_EQ(sheet.refusal, "") << c.what;
    EXPECT_EQ(sheet.line_count, kRecordCount) << c.what;
    EXPECT_FALSE(sheet.more_lines) << c.what;
    EXPECT_EQ(sheet.numbers.front(), c.header_row + 1) << c.what;
    EXPECT_EQ(sheet.numbers.back(), c.header_row + kRecordCount) << c.what;
    // W stores what it stores of the sheet without a title.
    EXPECT_EQ(Imported(sheet), ValidDatabase()) << c.what;
    EXPECT_EQ(FindingLines(sheet),
              std::vector<std::string>{
                  "STATIONS.xlsx: warning: the header is in row " +
                  std::to_string(c.header_row) +
                  " of its sheet \"Stations\"; rows above it are not read"})
        << c.what;
  }
}

// Below a title, every finding names the row the spreadsheet program
// shows: a field W replaces, a station given twice or left out, a short
// sheet.
TEST(WorkbookTest, FindingsBelowATitleNameTheWorksheetsRows) {
  std::vector<std::string> lines = SplitLines(ValidSheet());
  const std::string header = TextRowXml(1, "North") + HeaderRowXml("", 2);
  // Station 17 (row 20, below the header in row 2) with a bad bed.
  std::vector<std::string> bad_bed = lines;
  bad_bed[17] = SplitLines(EditLine(ValidSheet(), 18, {{6, "#"}}))[17];
  // Station 17 left out, station 8 given twice.
  std::vector<std::string> moved = lines;
  moved.erase(moved.begin() + 17);
  moved.insert(moved.begin() + 9, lines[8]);
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> findings;
  };
  const std::string title_note =
      "STATIONS.xlsx: warning: the header is in row 2 of its sheet "
      "\"Stations\"; rows above it are not read";
  const Case cases[] = {
      {"a bad bed",
       bad_bed,
       {title_note,
        "STATIONS.xlsx:20: warning: Bed1 (F20) \"#\" is replaced "
        "by the default 1"}},
      {"a row copied and a row deleted",
       moved,
       {"STATIONS.xlsx: error: no row for port 1, position 17 (a deleted or "
        "cleared row?): put it back, or export afresh with stationedit "
        "export STATIONS.xlsx and make the edit again",
        title_note,
        "STATIONS.xlsx:12: error: port 1, position 8 is in rows 11 and 12 (a "
        "copied row?): remove the one given twice, or export afresh with "
        "stationedit export STATIONS.xlsx and make the edit again",
        "STATIONS.xlsx:12: error: duplicate of row 11: UserId " +
            Quoted(Field(9, kUserIdColumn + 1)) + " and bed \"1\""}},
      {"ten stations",
       std::vector<std::string>(lines.begin(), lines.begin() + 10),
       {title_note,
        "STATIONS.xlsx:13: error: the sheet ends after 10 station "
        "rows: W refuses a sheet of fewer than 511, whose missing "
        "stations all read as the same empty station"}},
  };
  for (const Case& c : cases) {
    std::string rows = header;
    for (size_t k = 0; k < c.lines.size(); ++k) {
      rows += StationRowXml(static_cast<int>(k) + 3, c.lines[k]);
    }
    const Sheet sheet = ReadWorkbook(WorkbookWith(rows));
    ASSERT_EQ(sheet.refusal, "") << c.what;
    EXPECT_EQ(FindingLines(sheet), c.findings) << c.what;
  }
}

// What a cell that is not text says: the value it shows, a date as a date
// (by the format of its style, in the workbook's date system), and what W
// stores of it after the import's rules where that is not what it reads.
TEST(WorkbookTest, NotesNameTheValueShownAndWhatWStores) {
  // Cell formats 0 to 7: General, a built-in date, a date of its own, a
  // number shown as TRUE or FALSE, a built-in time, coloured sections, text,
  // and a date and time of its own. The one cell style, a date, is no cell
  // format.
  const std::string styles =
      "<numFmts count=\"4\"><numFmt numFmtId=\"165\" "
      "formatCode=\"yyyy\\-mm\\-dd\"/><numFmt numFmtId=\"166\" "
      "formatCode=\"&quot;TRUE&quot;;&quot;TRUE&quot;;&quot;FALSE&quot;\"/>"
      "<numFmt numFmtId=\"167\" formatCode=\"[Red]0.00;[Blue]\\-0.00\"/>"
      "<numFmt numFmtId=\"168\" formatCode=\"[$-409]d/m/yy h:mm;@\"/>"
      "</numFmts><cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/>"
      "</cellStyleXfs><cellXfs count=\"8\"><xf numFmtId=\"0\"/><xf "
      "numFmtId=\"14\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf "
      "numFmtId=\"20\"/><xf numFmtId=\"167\"/><xf numFmtId=\"49\"/><xf "
      "numFmtId=\"168\"/></cellXfs>";
  const auto number = [](const std::string& reference, int style,
                         const std::string& value) {
    return "<c r=\"" + reference + "\" s=\"" + std::to_string(style) +
           "\"><v>" + value + "</v></c>";
  };
  const std::string no_zeros =
      " (a spreadsheet program drops the leading zeros of a number: format "
      "the cell as text and type it again)";
  const std::string as_text =
      " (format the cell as text and type the value again)";
  struct Case {
    const char* what;
    std::string reference, cell;
    std::string finding;  // What check says of the cell.
    std::string properties = "", styles_part = "";
  };
  const Case cases[] = {
      {"a date in a UserId", "C2", number("C2", 1, "45293"),
       "UserId (C2) is the date 2024-01-02 (stored as the number 45293), not "
       "text; W reads it as \"45293\" and stores \"4529\"" +
           as_text},
      {"a date of a format of its own in a label", "D2",
       number("D2", 2, "45293"),
       "Label1 (D2) is the date 2024-01-02 (stored as the number 45293), not "
       "text; W reads it as \"45293\"" +
           as_text},
      {"a date in the 1904 system", "D2", number("D2", 1, "45293"),
       "Label1 (D2) is the date 2028-01-03 (stored as the number 45293), not "
       "text; W reads it as \"45293\"" +
           as_text,
       "date1904=\"1\""},
      {"the day before the leap day that never was", "D2",
       number("D2", 2, "59"),
       "Label1 (D2) is the date 1900-02-28 (stored as the number 59), not "
       "text; W reads it as \"59\"" +
           as_text},
      {"the leap day that never was", "D2", number("D2", 2, "60"),
       "Label1 (D2) is the date 1900-02-29 (stored as the number 60), not "
       "text; W reads it as \"60\"" +
           as_text},
      {"the day after it", "D2", number("D2", 2, "61"),
       "Label1 (D2) is the date 1900-03-01 (stored as the number 61), not "
       "text; W reads it as \"61\"" +
           as_text},
      {"a date and a time", "D2", number("D2", 7, "45293.5"),
       "Label1 (D2) is the date 2024-01-02 12:00 (stored as the number "
       "45293.5), not text; W reads it as \"45293.5\"" +
           as_text},
      {"a time", "D2", number("D2", 4, "0.7500115740740741"),
       "Label1 (D2) is the time 18:00:01 (stored as the number "
       "0.7500115740740741), not text; W reads it as \"0.7500115740740741\" "
       "and stores \"0.75001157407407\"" +
           as_text},
      {"a date typed as text", "C2",
       "<c r=\"C2\" t=\"d\"><v>2024-01-02T00:00:00Z</v></c>",
       "UserId (C2) is the date 2024-01-02, not text; W reads it as "
       "\"2024-01-02T00:00:00Z\" and stores \"2024\"" +
           as_text},
      {"a number shown as TRUE", "C2", number("C2", 3, "1"),
       "UserId (C2) is the number 1, not text; W reads it as \"1\" and stores "
       "\"0001\"" +
           no_zeros},
      {"coloured sections", "C2", number("C2", 5, "12"),
       "UserId (C2) is the number 12, not text; W reads it as \"12\" and "
       "stores \"0012\"" +
           no_zeros},
      {"no style part", "C2", number("C2", 1, "45293"),
       "UserId (C2) is the number 45293, not text; W reads it as \"45293\" "
       "and stores \"4529\"" +
           no_zeros,
       "", "none"},
      {"a style part that is not XML", "C2", number("C2", 1, "45293"),
       "UserId (C2) is the number 45293, not text; W reads it as \"45293\" "
       "and stores \"4529\"" +
           no_zeros,
       "", "<numFmts><numFmt></cellXfs>"},
      {"a style the part does not hold", "C2", number("C2", 99, "45293"),
       "UserId (C2) is the number 45293, not text; W reads it as \"45293\" "
       "and stores \"4529\"" +
           no_zeros},
      {"a number cut to four characters", "C2", number("C2", 0, "12000"),
       "UserId (C2) is the number 12000, not text; W reads it as \"12000\" "
       "and stores \"1200\"" +
           no_zeros},
      {"a number W replaces by the default", "C2", number("C2", 0, "1.5"),
       "UserId (C2) is the number 1.5, not text; W reads it as \"1.5\" and "
       "stores \"8100\"" +
           no_zeros},
      {"a number W stores as read", "C2", number("C2", 0, "1234"),
       "UserId (C2) is the number 1234, not text; W reads it as \"1234\"" +
           no_zeros},
      {"a number where a status belongs", "H2", number("H2", 0, "1"),
       "OnLine (H2) is the number 1, not text; W reads it as \"1\" and stores "
       "\"offline\"" +
           no_zeros},
      {"a truth value in a bed", "F2", "<c r=\"F2\" t=\"b\"><v>1</v></c>",
       "Bed1 (F2) is the truth value TRUE, not text; W reads it as \"TRUE\" "
       "and stores \"T\""},
      {"TRUE() as Calc saves it", "F2",
       "<c r=\"F2\" s=\"3\" t=\"b\"><f aca=\"false\">TRUE()</f><v>1</v></c>",
       "Bed1 (F2) is a formula (TRUE()); W reads the value it last showed, "
       "\"TRUE\", and stores \"T\""},
      {"a formula W stores as it showed", "H2",
       "<c r=\"H2\" t=\"str\"><f>LOWER(\"ONLINE\")</f><v>online</v></c>",
       "OnLine (H2) is a formula (LOWER(\"ONLINE\")); W reads the value it "
       "last showed, \"online\""},
      {"an error in a bed", "G2", "<c r=\"G2\" t=\"e\"><v>#N/A</v></c>",
       "Bed2 (G2) shows the error #N/A; W reads it as that text and stores "
       "\"2\""},
      {"a shared text the file does not hold", "C2",
       "<c r=\"C2\" t=\"s\"><v>7</v></c>",
       "UserId (C2) refers to a shared text that the file does not hold; W "
       "reads it as empty and stores \"8100\""},
  };
  for (const Case& c : cases) {
    WorkbookParts book;
    book.sheets = {{"Stations", WithCell(ValidRowsXml(), c.reference, c.cell)}};
    book.styles = c.styles_part.empty()     ? styles
                  : c.styles_part == "none" ? ""
                                            : c.styles_part;
    book.properties = c.properties;
    const Sheet sheet = ReadWorkbook(WorkbookOf(book));
    ASSERT_EQ(sheet.refusal, "") << c.what;
    const std::vector<std::string> findings = FindingLines(sheet);
    const std::string expected = "STATIONS.xlsx:2: warning: " + c.finding;
    EXPECT_NE(std::find(findings.begin(), findings.end(), expected),
              findings.end())
        << c.what << ": " << ::testing::PrintToString(findings);
  }
}

// Excel's "Move or Copy > Create a copy": W reads the sheet Stations (or
// the first), says which other worksheets hold stations by their first
// rows, whatever their order, and reads each of them whole for the import
// to compare, at no cost to a workbook of one sheet.
TEST(WorkbookTest, OtherWorksheetsThatHoldStationsAreNamed) {
  const std::string stations = ValidRowsXml();
  std::vector<std::string> lines = SplitLines(ValidSheet());
  std::string raw_rows;  // Station rows without a header.
  for (int k = 0; k < 3; ++k) raw_rows += StationRowXml(k + 1, lines[k]);
  const std::string shared_header = [] {
    std::string xml = "<row r=\"1\">";
    for (int column = 0; column < kFieldsPerLine; ++column) {
      xml += "<c r=\"" + CellName(column, 1) + "\" t=\"s\"><v>" +
             std::to_string(column) + "</v></c>";
    }
    return xml + "</row>";
  }();
  std::string shared;
  for (const ColumnInfo& column : kColumns) {
    shared += "<si><t>" + std::string(column.name) + "</t></si>";
  }
  const auto also = [](const std::string& name, const std::string& read) {
    return "STATIONS.xlsx: warning: the workbook's sheet \"" + name +
           "\" also holds stations, and W does not read it: W reads \"" + read +
           "\"";
  };
  // A copy with station 0's Label1 edited.
  std::vector<std::string> edited_lines = lines;
  edited_lines[0] = SplitLines(EditLine(ValidSheet(), 1, {{4, "EDITED"}}))[0];
  std::string edited = HeaderRowXml();
  for (int k = 0; k < kRecordCount; ++k) {
    edited += StationRowXml(k + 2, edited_lines[static_cast<size_t>(k)]);
  }
  std::string edited_db = ValidDatabase();
  edited_db.replace(10, kLabelSize,
                    std::string("EDITED") + std::string(kLabelSize - 6, '\0'));
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> sheets;
    std::vector<std::string> findings;
    std::string shared = "";
    // Of the other sheet that holds stations, where there is one: what W
    // would import of it (where it has stations), or the start of why it
    // cannot.
    std::string other_db = "", other_refusal = "";
  };
  const Case cases[] = {
      {"a copy after it",
       {{"Stations", stations}, {"Stations (2)", stations}},
       {also("Stations (2)", "Stations")},
       "",
       ValidDatabase()},
      // W cannot tell which of two sheets that differ was edited.
      {"an edited copy",
       {{"Stations", stations}, {"Stations (2)", edited}},
       {"STATIONS.xlsx: error: its sheet \"Stations (2)\" holds stations "
        "too, 1 of them otherwise than the worksheet \"Stations\", which W "
        "reads: delete the sheet that was not edited, or copy its edits into "
        "the other"},
       "",
       edited_db},
      {"a copy before it",
       {{"Stations (2)", stations}, {"Stations", stations}},
       {also("Stations (2)", "Stations")},
       "",
       ValidDatabase()},
      {"no sheet named Stations",
       {{"North", stations}, {"South", stations}, {"Notes", ""}},
       {also("South", "North")},
       "",
       ValidDatabase()},
      {"station rows without a header",
       {{"Stations", stations}, {"Old", raw_rows}},
       {also("Old", "Stations")},
       "",
       "",
       "cell A1 of its sheet \"Old\" holds \"1\" where the header Port "
       "belongs"},
      {"a header below a title",
       {{"Stations", stations},
        {"Copy", TextRowXml(1, "North") + HeaderRowXml("", 2)}},
       {also("Copy", "Stations")}},
      {"a header of shared texts",
       {{"Stations", stations}, {"Copy", shared_header}},
       {also("Copy", "Stations")},
       shared},
      {"notes in text",
       {{"Stations", stations},
        {"Notes", TextRowXml(1, "ring 2 moved") + TextRowXml(2, "5")}},
       {}},
      {"an empty sheet", {{"Notes", ""}, {"Stations", stations}}, {}},
      {"a copy that is not XML",
       {{"Stations", stations}, {"Stations (2)", "<row r=\"1\"><c></row>"}},
       {}},
      {"a copy whose rows go wrong past its first",
       {{"Stations", stations},
        {"Stations (2)", HeaderRowXml() + "<row r=\"9\"><c r=\"A8\"/></row>"}},
       {also("Stations (2)", "Stations")},
       "",
       "",
       "cell A8 of its sheet \"Stations (2)\" is inside row 9"},
  };
  for (const Case& c : cases) {
    WorkbookParts book;
    book.sheets = c.sheets;
    book.shared = c.shared;
    const Sheet sheet = ReadWorkbook(WorkbookOf(book));
    ASSERT_EQ(sheet.refusal, "") << c.what;
    EXPECT_EQ(sheet.line_count, kRecordCount) << c.what;
    EXPECT_EQ(FindingLines(sheet), c.findings) << c.what;
    EXPECT_EQ(Imported(sheet), ValidDatabase()) << c.what;
    // Each other worksheet told is read whole, as the one W reads.
    ASSERT_EQ(sheet.others.size(), c.findings.size()) << c.what;
    if (sheet.others.empty()) continue;
    const OtherSheet& other = sheet.others[0];
    EXPECT_NE(c.findings[0].find("\"" + other.name + "\""), std::string::npos)
        << c.what;
    EXPECT_EQ(other.sheet->source, "the worksheet \"" + other.name + "\"")
        << c.what;
    EXPECT_EQ(other.sheet->refusal.substr(0, c.other_refusal.size()),
              c.other_refusal)
        << c.what << ": " << other.sheet->refusal;
    EXPECT_EQ(other.sheet->line_count, c.other_db.empty() ? 0 : kRecordCount)
        << c.what;
    if (!c.other_db.empty()) {
      EXPECT_TRUE(Imported(*other.sheet) == c.other_db) << c.what;
    }
  }
}

// A workbook of many copies, each a part as large as a part may be once
// unpacked: only the first so many are looked at, and read.
TEST(WorkbookTest, ManyOtherWorksheetsAreLookedAtWithinBounds) {
  std::string large = ValidRowsXml();
  const std::string filler = "<row r=\"9999\"/>";
  while (large.size() + filler.size() < kMaxPartSize - 4096) large += filler;
  WorkbookParts book;
  book.sheets = {{"Stations", ValidRowsXml()}};
  for (int i = 2; i <= 24; ++i) {
    book.sheets.push_back({"Stations (" + std::to_string(i) + ")", large});
  }
  const std::string bytes = WorkbookOf(book);
  ASSERT_LE(bytes.size(), kMaxWorkbookSize);
  const Sheet sheet = ReadWorkbook(bytes);
  ASSERT_EQ(sheet.refusal, "");
  std::vector<std::string> told;
  for (const CellNote& note : sheet.notes) {
    if (note.kind == kUnreadStationsKind) told.push_back(note.text);
  }
  ASSERT_EQ(told.size(), kMaxOtherSheetsLookedAt);
  EXPECT_NE(
      told.back().find("\"Stations (" +
                       std::to_string(kMaxOtherSheetsLookedAt + 1) + ")\""),
      std::string::npos);
  EXPECT_EQ(Imported(sheet), ValidDatabase());
  // And read whole, each within the same bounds as the one W reads.
  ASSERT_EQ(sheet.others.size(), kMaxOtherSheetsLookedAt);
  for (const OtherSheet& other : sheet.others) {
    EXPECT_EQ(other.sheet->refusal, "") << other.name;
    EXPECT_TRUE(Imported(*other.sheet) == ValidDatabase()) << other.name;
  }
}

}  // namespace
