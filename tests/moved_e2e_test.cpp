// Columns 3 to 12 sorted without columns 1 and 2: every command that
// judges the sheet names the stations that would take another's values,
// and W still imports (moving stations on purpose is a technician's job).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tool_runner.h"

namespace {

// The lines of the valid sheet, split into fields.
std::vector<std::vector<std::string>> ValidRows() {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : SplitLines(ValidSheet())) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (int column = 0; column < 12; ++column) {
      const size_t end = column < 11 ? line.find(',', start) : line.size();
      fields.push_back(line.substr(start, end - start));
      start = end + 1;
    }
    rows.push_back(fields);
  }
  return rows;
}

// Columns 3 to 12 in reverse order of the stations, columns 1 and 2 kept.
std::vector<std::vector<std::string>> SortedWithoutPlaces() {
  std::vector<std::vector<std::string>> rows = ValidRows();
  std::vector<std::vector<std::string>> sorted = rows;
  std::reverse(sorted.begin(), sorted.end());
  for (size_t k = 0; k < rows.size(); ++k) {
    sorted[k][0] = rows[k][0];
    sorted[k][1] = rows[k][1];
  }
  return sorted;
}

TEST(MovedContentsTest, CheckDiffAndImportNameTheStationsThatWouldMove) {
  const std::vector<std::vector<std::string>> rows = SortedWithoutPlaces();
  std::string xml = HeaderRowXml(), csv;
  for (size_t k = 0; k < rows.size(); ++k) {
    xml += StationRowXml(static_cast<int>(k) + 2, rows[k]);
    for (size_t c = 0; c < rows[k].size(); ++c) {
      csv += rows[k][c] + (c + 1 < rows[k].size() ? "," : "\r\n");
    }
  }
  struct Case {
    std::string file, bytes, first;
  };
  const Case cases[] = {
      // The worksheet read is named: the workbook holds another.
      {"STATIONS.xlsx", WorkbookWith(xml),
       "reading the worksheet \"Stations\" of STATIONS.xlsx\n"
       "STATIONS.xlsx:2: warning: row 2 (port 1, position 0) holds the values "
       "of port 8, position 63 (UserId " +
           Quoted(Field(512, 3)) + ", " + Quoted(Field(512, 4)) +
           "): were some columns sorted without columns A and B?\n"},
      {"STATIONS.csv", csv,
       "STATIONS.csv:1: warning: line 1 (port 1, position 0) holds the values "
       "of port 8, position 63 (UserId " +
           Quoted(Field(512, 3)) + ", " + Quoted(Field(512, 4)) +
           "): were some columns sorted without columns 1 and 2?\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("STATIONS.DB", ValidDatabase());
    dir.Write(c.file, c.bytes);
    const ToolRun check = RunToolWithArguments(dir, "", {"check", c.file});
    EXPECT_EQ(check.out.substr(0, c.first.size()), c.first) << c.file;
    EXPECT_NE(check.out.find(": warning: and 492 more like it\n"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find(c.file + ": 0 errors, 512 warnings (512 "
                                      "stations would take the values of "
                                      "another): W imports it with changes\n"),
              std::string::npos)
        << check.out;
    EXPECT_EQ(check.exit_code, 1);
    const ToolRun diff = RunToolWithArguments(dir, "", {"diff", c.file});
    EXPECT_EQ(diff.out.substr(0, c.first.size()), c.first) << c.file;
    EXPECT_NE(diff.out.find("512 of 512 stations would change\n"),
              std::string::npos);
    EXPECT_EQ(diff.exit_code, 1);
    const ToolRun import = RunToolWithArguments(dir, "", {"import", c.file});
    EXPECT_EQ(import.exit_code, 0) << import.out;
    // The workbook's import tells check's warnings in its own words.
    const bool told =
        import.out.find("WARNING STATIONS.xlsx row 2: row 2 (port 1, position "
                        "0) holds the values of port 8, position 63") !=
        std::string::npos;
    EXPECT_EQ(told, c.file == "STATIONS.xlsx") << import.out;
    EXPECT_NE(dir.Read("STATIONS.DB"), ValidDatabase());
  }
}

}  // namespace
