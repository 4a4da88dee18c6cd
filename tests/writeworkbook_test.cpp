// The workbook writer: the parts of STATIONS.xlsx and the cells of each
// station as the worksheet holds them.

#include "writeworkbook.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "workbook.h"
#include "zip.h"

namespace {

// The part `name` of the workbook of these stations.
std::string PartOf(const std::vector<StationRecord>& stations,
                   const std::string& name) {
  WorkbookWriter writer(0);
  for (const StationRecord& station : stations) writer.Add(station);
  const std::string xlsx = writer.Finish();
  ZipReader zip;
  EXPECT_TRUE(zip.Open(xlsx).ok());
  std::string part;
  EXPECT_TRUE(Extract(zip, name, kMaxPartSize, part).ok());
  return part;
}

TEST(WriteWorkbookTest, HoldsThePartsSpreadsheetProgramsNeed) {
  for (const char* name :
       {kContentTypesPart, kRootRelationsPart, kWorkbookPart,
        kWorkbookRelationsPart, kStylesPart, kWorksheetPart,
        kSharedTextsPart}) {
    EXPECT_FALSE(PartOf({}, name).empty()) << name;
  }
  EXPECT_NE(PartOf({}, kWorkbookPart).find("<sheet name=\"Stations\""),
            std::string::npos);
}

// The cells of row 2 of the workbook of `station`, as the XML spells each:
// "<v>1</v>" for a number; for a text, the text's <t> among the shared
// texts; "" for a cell without text.
std::map<std::string, std::string> CellsOf(const StationRecord& station) {
  const std::string worksheet = PartOf({station}, kWorksheetPart);
  const std::string shared = PartOf({station}, kSharedTextsPart);
  std::vector<std::string> texts;
  for (size_t at = 0; (at = shared.find("<si>", at)) != std::string::npos;) {
    const size_t end = shared.find("</si>", at);
    texts.push_back(shared.substr(at + 4, end - at - 4));
    at = end;
  }
  std::map<std::string, std::string> cells;
  const size_t row = worksheet.find("<row r=\"2\">");
  for (size_t at = row; (at = worksheet.find("<c r=\"", at)) != std::string::npos;) {
    const std::string reference =
        worksheet.substr(at + 6, worksheet.find('"', at + 6) - at - 6);
    const size_t tag_end = worksheet.find('>', at);
    const std::string tag = worksheet.substr(at, tag_end + 1 - at);
    at = tag_end;
    if (tag.back() == '/' || tag[tag.size() - 2] == '/') {
      cells[reference] = "";
      continue;
    }
    const size_t value = worksheet.find("<v>", at);
    const std::string number =
        worksheet.substr(value + 3, worksheet.find("</v>", value) - value - 3);
    cells[reference] = tag.find(" t=\"s\"") == std::string::npos
                           ? "<v>" + number + "</v>"
                           : texts.at(std::stoul(number));
  }
  return cells;
}

// Each station is a row from row 2 on: A and B as locked numbers, C to L
// as text cells naming shared texts, escaped for XML, kept as typed.
TEST(WriteWorkbookTest, CellsOfAStation) {
  struct Case {
    const char* name;
    StationRecord station;
    std::map<std::string, std::string> cells;  // Expected among the row's.
  };
  StationRecord plain =
      MakeStation(0, "0001", "WARD 1", "_x0041_ BED A", 'A', 'B');
  plain.OnLine = 1;
  plain.LetterMask = 0x8005;
  StationRecord escaped =
      MakeStation(1, "A&<>", " LEADING", "16CharLabelBlank", '1', '2');
  StationRecord blank =
      MakeStation(75, "0075", "                ", "X", '1', '2');
  // Bytes XML holds as characters, and bytes it does not.
  StationRecord bytes = MakeStation(
      2, "_x41", std::string("A\x7F\x85\xFF\tB\nC", 9),
      std::string("\0D\rE\x01\x1F\0\0", 9), '\0', '\x1B');
  const Case cases[] = {
      {"numbers and text", plain,
       {{"A2", "<v>1</v>"}, {"B2", "<v>0</v>"}, {"C2", "<t>0001</t>"}}},
      {"the status tokens and the letters", plain,
       {{"H2", "<t>online</t>"},
        {"I2", "<t>routine</t>"},
        {"J2", "<t>non-private</t>"},
        {"K2", "<t>paging disabled</t>"},
        {"L2", "<t>ACP</t>"}}},
      {"a label's NULs at its end are not written", plain,
       {{"D2", "<t>WARD 1</t>"}}},
      {"an '_' that would begin an escape", plain,
       {{"E2", "<t>_x005F_x0041_ BED A</t>"}}},
      {"XML's own characters", escaped, {{"C2", "<t>A&amp;&lt;&gt;</t>"}}},
      {"a space at an end is kept", escaped,
       {{"D2", "<t xml:space=\"preserve\"> LEADING</t>"}}},
      {"a blank label is its token", blank, {{"D2", "<t>16CharLabelBlank</t>"}}},
      {"a station's place in A and B", blank,
       {{"A2", "<v>2</v>"}, {"B2", "<v>11</v>"}}},
      {"DEL, C1 and Latin-1 as characters, TAB and LF as they are", bytes,
       {{"D2", "<t>A\x7F\xC2\x85\xC3\xBF\tB\nC</t>"}}},
      {"other controls, CR and NULs before the end as escapes", bytes,
       {{"E2", "<t>_x0000_D_x000D_E_x0001__x001F_</t>"},
        {"G2", "<t>_x001B_</t>"}}},
      {"an '_' too short to begin one", bytes, {{"C2", "<t>_x41</t>"}}},
      {"a bed of NUL as an escape", bytes, {{"F2", "<t>_x0000_</t>"}}},
  };
  for (const Case& c : cases) {
    const std::map<std::string, std::string> cells = CellsOf(c.station);
    for (const auto& [reference, text] : c.cells) {
      EXPECT_EQ(cells.count(reference) ? cells.at(reference) : "(none)", text)
          << c.name << ": " << reference;
    }
  }
}

TEST(WriteWorkbookTest, EachTextIsSharedOnce) {
  // Two stations alike but for their place: each of their texts once in the
  // shared texts, which count every cell that names one.
  const std::string shared =
      PartOf({MakeStation(0, "0001", "WARD", "WARD", 'A', 'A'),
              MakeStation(1, "0001", "WARD", "WARD", 'A', 'A')},
             kSharedTextsPart);
  size_t wards = 0;
  for (size_t at = 0; (at = shared.find("<t>WARD</t>", at)) != std::string::npos;
       ++at) {
    ++wards;
  }
  EXPECT_EQ(wards, 1u);
  // 12 header cells, and the 9 text cells of each station that hold text
  // (they have no letters): 19 texts, 12 of the header.
  EXPECT_NE(shared.find("count=\"30\" uniqueCount=\"19\""), std::string::npos)
      << shared;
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
