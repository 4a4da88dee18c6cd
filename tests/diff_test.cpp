// The preview of W: the records W would write against those of a database,
// from sheets and databases in memory.

#include "diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csvreader.h"
#include "fixtures.h"

namespace {

// Runs a sheet through the same steps as the preview: the text is read, the sheet is imported into
// records, and those are compared with the database bytes. The lines of the comparison are joined
// with newlines, so that a test can compare them as one string, and an empty string means no
// difference. The number of changed stations is handed back only to callers that pass a pointer.
// The tests edit a valid sheet or database and expect just the lines of that edit.
std::string DiffOf(const std::string& db, const std::string& sheet,
                   int* changed = nullptr) {
  int count = 0;
  std::string text;
  const Sheet read = ReadCsv(sheet);
  for (const std::string& line :
       DiffLines(db, read, ImportSheet(read), count)) {
    text += line + "\n";
  }
  if (changed != nullptr) *changed = count;
  return text;
}

TEST(DiffLinesTest, ChangesFieldByField) {
  const std::string v = ValidSheet();
  const std::string where = "line 6 (port 1, position 5): ";
  std::string statuses;
  const char* names[] = {"OnLine", "Priority", "Privacy", "PagingEnabled"};
  const char* tokens[] = {"offline", "priority", "non-private",
                          "paging disabled"};
  // The four statuses are columns 8 to 11. A token the valid sheet already holds gives no line, so
  // the expected text is built from those that differ.
  for (int i = 0; i < 4; ++i) {
    if (Field(6, 8 + i) != tokens[i]) {
      statuses +=
          where + names[i] + ": " + Field(6, 8 + i) + " -> " + tokens[i] + "\n";
    }
  }
  // Were all four tokens the current ones, the statuses case would change nothing and prove
  // nothing.
  ASSERT_FALSE(statuses.empty());
  struct Case {
    const char* name;
    std::string sheet;
    std::string lines;
  };
  // The new values are those stored after the import's rules, not the text typed: "ZZ9" is padded
  // to "0ZZ9", and "#" is no valid bed, so Bed2 takes its default 2. The blank label is shown as
  // its 16 spaces, not as the sheet's word for it.
  const Case cases[] = {
      {"UserId", EditLine(v, 6, {{3, "ZZ9"}}),
       where + "UserId: \"" + Field(6, 3) + "\" -> \"0ZZ9\"\n"},
      {"labels", EditLine(v, 6, {{4, "NEW"}, {5, "OTHER"}}),
       where + "Label1: \"" + Field(6, 4) + "\" -> \"NEW\"\n" + where +
           "Label2: \"                \" -> \"OTHER\"\n"},
      {"beds", EditLine(v, 6, {{6, "X"}, {7, "#"}}),
       where + "Bed1: \"" + Field(6, 6) + "\" -> \"X\"\n" + where + "Bed2: \"" +
           Field(6, 7) + "\" -> \"2\"\n"},
      {"statuses",
       EditLine(v, 6,
                {{8, "offline"},
                 {9, "priority"},
                 {10, "non-private"},
                 {11, "paging disabled"}}),
       statuses},
      {"letters", EditLine(v, 6, {{12, ""}}),
       where + "Letters: " + Field(6, 12) + " -> (none)\n"},
  };
  for (const Case& c : cases) {
    int changed = 0;
    EXPECT_EQ(DiffOf(ValidDatabase(), c.sheet, &changed), c.lines) << c.name;
    // The count is of stations, not of lines: the labels case gives two lines and still counts 1.
    EXPECT_EQ(changed, 1) << c.name;
  }
}

TEST(DiffLinesTest, SortedSheetChangesNothingAndOtherBytesAreCounted) {
  std::vector<std::string> lines = SplitLines(ValidSheet());
  std::string reversed;
  // Each line names its own port and position, so the reverse order must lead to the same records.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    reversed += *line + "\r\n";
  }
  int changed = -1;
  EXPECT_EQ(DiffOf(ValidDatabase(), reversed, &changed), "");
  EXPECT_EQ(changed, 0);

  // Bytes no column shows: the place and a fixed value.
  std::string db = ValidDatabase();
  // A record is 196 bytes, so record 3 starts at byte 588, and the two edits hit bytes 590 and
  // 688. Both lie in one station, which gives one line and a count of 1.
  db[196 * 3 + 2] = 5;    // Port of station 3
  db[196 * 3 + 100] = 9;  // A fixed value
  EXPECT_EQ(DiffOf(db, ValidSheet(), &changed),
            "line 4 (port 1, position 3): 2 bytes of the station's place, "
            "number or fixed values would be reset\n");
  EXPECT_EQ(changed, 1);
}

TEST(DiffLinesTest, OnlyTheFirstStationsToChangeAreToldAndAllCounted) {
  std::string sheet = ValidSheet();
  for (int line = 1; line <= 30; ++line) {
    // Each round edits the result of the round before, so the sheet ends up with 30 changed
    // stations.
    sheet = EditLine(sheet, line, {{5, "NEW " + std::to_string(line)}});
  }
  int changed = 0;
  const Sheet read = ReadCsv(sheet);
  // The last argument limits how many lines come back; the count must still reach 30. DiffOf
  // passes no limit, so the test calls DiffLines itself.
  const std::vector<std::string> lines =
      DiffLines(ValidDatabase(), read, ImportSheet(read), changed, 20);
  EXPECT_EQ(changed, 30);
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines.back().rfind("line 20 (port 1, position 19): Label2:", 0),
            0u);
}

}  // namespace
