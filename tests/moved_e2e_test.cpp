// Columns sorted without columns 1 and 2: check, diff, the import and W
// name each group of columns that moved together, once, and W still
// imports (moving stations on purpose is a technician's job), having told
// of it first and how to undo it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tool_runner.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The lines of the sample sheet, split into their twelve fields.
Rows SampleRows() {
  Rows rows;
  for (const std::string& line : SplitLines(SampleFile("STATIONS.csv"))) {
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

// Columns `first` to `last` (from 0) sorted by the column `by` as a
// spreadsheet program sorts a selection: the other columns stay.
Rows Sorted(Rows rows, int first, int last, int by) {
  std::vector<std::vector<std::string>> block;
  for (const auto& row : rows) {
    block.emplace_back(row.begin() + first, row.begin() + last + 1);
  }
  std::stable_sort(block.begin(), block.end(),
                   [by, first](const auto& a, const auto& b) {
                     return a[by - first] < b[by - first];
                   });
  for (size_t k = 0; k < rows.size(); ++k) {
    std::copy(block[k].begin(), block[k].end(), rows[k].begin() + first);
  }
  return rows;
}

std::string Csv(const Rows& rows) {
  std::string csv;
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      csv += row[c] + (c + 1 < row.size() ? "," : "\r\n");
    }
  }
  return csv;
}

std::string Workbook(const Rows& rows) {
  std::string xml = HeaderRowXml();
  for (size_t k = 0; k < rows.size(); ++k) {
    xml += StationRowXml(static_cast<int>(k) + 2, rows[k]);
  }
  return WorkbookWith(xml);
}

// The lines of `out` that begin with `start`.
std::vector<std::string> LinesStarting(const std::string& out,
                                       const std::string& start) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    if (line.rfind(start, 0) == 0) lines.push_back(line);
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}

TEST(MovedContentsTest, EachSortIsOneWarningOfTheColumnsThatMoved) {
  const Rows sample = SampleRows();
  const std::string rows_moved =
      " the values of other stations in 448 rows, the mark of columns sorted "
      "without columns A and B: ";
  struct Case {
    const char* name;
    std::string file, bytes;
    std::string warning;  // How the warning begins.
  };
  const Case cases[] = {
      {"C to L by Label1", "STATIONS.csv", Csv(Sorted(sample, 2, 11, 3)),
       "columns C to L (UserId to Letters) hold" + rows_moved +
           "line 65 (port 2, position 0) holds those of port 5, position 0 "
           "(UserId \"N101\", Label1 \"ICU 501         \"); line 66"},
      {"D to L by Label1", "STATIONS.csv", Csv(Sorted(sample, 3, 11, 3)),
       "columns D to L (Label1 to Letters) hold" + rows_moved},
      {"C to K by Label1", "STATIONS.csv", Csv(Sorted(sample, 2, 10, 3)),
       "columns C to K (UserId to PagingEnabled) hold" + rows_moved},
      {"Label1 alone", "STATIONS.csv", Csv(Sorted(sample, 3, 3, 3)),
       "column D (Label1) holds" + rows_moved},
      {"C to L of the workbook", "STATIONS.xlsx",
       Workbook(Sorted(sample, 2, 11, 3)),
       "columns C to L (UserId to Letters) hold" + rows_moved +
           "row 66 (port 2, position 0) holds those of port 5, position 0 "
           "(UserId \"N101\", Label1 \"ICU 501         \"); row 67"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
    dir.Write(c.file, c.bytes);
    const std::string finding = c.file + ": warning: " + c.warning;
    const ToolRun check = RunToolWithArguments(dir, "", {"check", c.file});
    const std::vector<std::string> warned =
        LinesStarting(check.out, c.file + ": warning: col");
    ASSERT_EQ(warned.size(), 1u) << c.name << "\n" << check.out;
    EXPECT_EQ(warned[0].substr(0, finding.size()), finding) << c.name;
    EXPECT_NE(check.out.find("(448 stations would take the values of "
                             "another): W imports it with changes\n"),
              std::string::npos)
        << c.name << "\n"
        << check.out;
    EXPECT_EQ(check.exit_code, 1) << c.name;
    const ToolRun diff = RunToolWithArguments(dir, "", {"diff", c.file});
    EXPECT_EQ(LinesStarting(diff.out, c.file + ": warning: "), warned)
        << c.name;
    EXPECT_NE(diff.out.find("448 of 512 stations would change\n"),
              std::string::npos)
        << c.name;
    // The import tells it before it writes, with the way back, and undo
    // brings the database back byte for byte.
    const ToolRun import = RunToolWithArguments(dir, "", {"import", c.file});
    // The workbook holds two worksheets, and the one read is named first.
    const std::string told =
        (c.file == "STATIONS.xlsx"
             ? "reading the worksheet \"Stations\" of STATIONS.xlsx\n"
             : "") +
        ("WARNING " + c.file + ": " + c.warning);
    EXPECT_EQ(import.out.substr(0, told.size()), told) << c.name;
    const std::string undo_hint =
        "WARNING " + c.file +
        ": if this is not what you meant, stationedit undo puts back the "
        "STATIONS.DB this import replaces\nWiping the pre-existing binary "
        "file.\n";
    EXPECT_NE(import.out.find(undo_hint), std::string::npos) << c.name << "\n"
                                                             << import.out;
    EXPECT_EQ(import.exit_code, 0) << c.name;
    EXPECT_NE(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB")) << c.name;
    const ToolRun undo = RunToolWithArguments(dir, "", {"undo"});
    EXPECT_EQ(undo.exit_code, 0) << c.name;
    EXPECT_EQ(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB")) << c.name;
  }
}

// The menu's W tells the same before it writes.
TEST(MovedContentsTest, WTellsTheSortBeforeItWipes) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  dir.Write("STATIONS.csv", Csv(Sorted(SampleRows(), 2, 11, 3)));
  const ToolRun run = RunTool(dir, "WE");
  const std::string start =
      kMenu + std::string(
                  "WARNING STATIONS.csv: columns C to L (UserId to "
                  "Letters) hold the values of other stations in 448 "
                  "rows");
  EXPECT_EQ(run.out.substr(0, start.size()), start);
  EXPECT_NE(run.out.find("\nWARNING STATIONS.csv: if this is not what you "
                         "meant, stationedit undo puts back the STATIONS.DB "
                         "this import replaces\nWiping the pre-existing "
                         "binary file.\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
