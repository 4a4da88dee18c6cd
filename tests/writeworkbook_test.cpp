// The workbook writer: the parts of STATIONS.xlsx and the cells of each
// station as the worksheet holds them.

#include "writeworkbook.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "workbook.h"
#include "zip.h"

namespace {

// The part `name` of the workbook of these stations.
std::string PartOf(const std::vector<StationRecord>& stations,
                   const std::string& name) {
  WorkbookWriter writer;
  for (const StationRecord& station : stations) writer.Add(station);
  const std::string xlsx = writer.Finish();
  ZipReader zip;
  EXPECT_TRUE(zip.Open(xlsx)) << zip.problem();
  std::string part;
  EXPECT_TRUE(zip.Extract(name, kMaxPartSize, part)) << zip.problem();
  return part;
}

TEST(WriteWorkbookTest, HoldsThePartsSpreadsheetProgramsNeed) {
  for (const char* name :
       {kContentTypesPart, kRootRelationsPart, kWorkbookPart,
        kWorkbookRelationsPart, kStylesPart, kWorksheetPart}) {
    EXPECT_FALSE(PartOf({}, name).empty()) << name;
  }
  EXPECT_NE(PartOf({}, kWorkbookPart).find("<sheet name=\"Stations\""),
            std::string::npos);
}

// Each station is a row from row 2 on: A and B as locked numbers, C to L
// as inline text, escaped for XML, kept as typed.
TEST(WriteWorkbookTest, CellsOfAStation) {
  struct Case {
    const char* name;
    StationRecord station;
    std::string cells;  // Expected in the worksheet.
  };
  StationRecord plain = MakeStation(0, "0001", "WARD 1", "BED A", 'A', 'B');
  plain.OnLine = 1;
  plain.LetterMask = 0x8005;
  StationRecord escaped =
      MakeStation(1, "A&<>", " LEADING", "16CharLabelBlank", '1', '2');
  StationRecord blank =
      MakeStation(75, "0075", "                ", "X", '1', '2');
  const Case cases[] = {
      {"numbers and text", plain,
       "<row r=\"2\"><c r=\"A2\" s=\"2\"><v>1</v></c>"
       "<c r=\"B2\" s=\"2\"><v>0</v></c>"
       "<c r=\"C2\" s=\"1\" t=\"inlineStr\"><is><t>0001</t></is></c>"},
      {"the status tokens and the letters", plain,
       "<c r=\"H2\" s=\"1\" t=\"inlineStr\"><is><t>online</t></is></c>"
       "<c r=\"I2\" s=\"1\" t=\"inlineStr\"><is><t>routine</t></is></c>"
       "<c r=\"J2\" s=\"1\" t=\"inlineStr\"><is><t>non-private</t></is></c>"
       "<c r=\"K2\" s=\"1\" t=\"inlineStr\"><is><t>paging disabled</t></is>"
       "</c><c r=\"L2\" s=\"1\" t=\"inlineStr\"><is><t>ACP</t></is></c>"
       "</row>"},
      {"XML's own characters", escaped,
       "<c r=\"C2\" s=\"1\" t=\"inlineStr\"><is><t>A&amp;&lt;&gt;</t></is>"},
      {"a space at an end is kept", escaped,
       "<c r=\"D2\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
       " LEADING"},
      {"a blank label is its token", blank,
       "<c r=\"D2\" s=\"1\" t=\"inlineStr\"><is><t>16CharLabelBlank</t>"},
      {"a station's place in A and B", blank,
       "<c r=\"A2\" s=\"2\"><v>2</v></c><c r=\"B2\" s=\"2\"><v>11</v></c>"},
  };
  for (const Case& c : cases) {
    const std::string worksheet = PartOf({c.station}, kWorksheetPart);
    EXPECT_NE(worksheet.find(c.cells), std::string::npos) << c.name << "\n"
                                                          << worksheet;
  }
}

TEST(WriteWorkbookTest, RowsFollowTheStationsAdded) {
  const std::string worksheet =
      PartOf({MakeStation(0, "0001", "A", "B", '1', '2'),
              MakeStation(1, "0002", "A", "B", '1', '2')},
             kWorksheetPart);
  EXPECT_NE(worksheet.find("<row r=\"1\">"), std::string::npos);
  EXPECT_NE(worksheet.find("<row r=\"3\"><c r=\"A3\""), std::string::npos);
  EXPECT_EQ(worksheet.find("<row r=\"4\""), std::string::npos);
}

}  // namespace
