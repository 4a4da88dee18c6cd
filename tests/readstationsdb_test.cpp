// The export: a whole database to a sheet.

#include "readstationsdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "fixtures.h"
#include "sheet.h"

namespace {

// Runs ExportStations on a database held in memory and returns the sheet's text. What the export
// prints goes to a string stream, and `console` receives it when a test passes one. The tests vary
// the length of the database: whatever it is, they expect 512 lines, with missing bytes taken from
// the record image as it last stood.
std::string Export(const std::string& db, std::string* console = nullptr) {
  std::ostringstream out;
  std::string sheet;
  ExportStations(db, sheet, out);
  if (console != nullptr) *console = out.str();
  return sheet;
}

TEST(ExportStationsTest, FullDatabaseGivesOneLinePerRecordAndADotEach) {
  std::string console;
  EXPECT_EQ(Export(ValidDatabase(), &console), ValidSheet());
  EXPECT_EQ(console, std::string(512, '.'));
}

TEST(ExportStationsTest, BytesAfterTheLastRecordAreIgnored) {
  EXPECT_EQ(Export(ValidDatabase() + "extra bytes"), ValidSheet());
}

TEST(ExportStationsTest, ShortDatabaseRepeatsItsLastRecord) {
  std::string console;
  std::vector<std::string> lines =
      SplitLines(Export(ValidDatabase().substr(0, 10 * 196), &console));
  std::vector<std::string> full = SplitLines(ValidSheet());
  // Stops here on a wrong count, since the loops below index up to 511.
  ASSERT_EQ(lines.size(), 512u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(lines[i], full[i]);
  for (int i = 10; i < 512; ++i) ASSERT_EQ(lines[i], full[9]) << i;
  // The dots count lines written, not records found: 10 records still give 512.
  EXPECT_EQ(console, std::string(512, '.'));
}

TEST(ExportStationsTest, RecordCutShortLaysItsBytesOverThePreviousOne) {
  // Record 1 ends after its UserId: its first 9 bytes over record 0's rest.
  const std::string db = ValidDatabase();
  std::vector<std::string> lines = SplitLines(Export(db.substr(0, 196 + 9)));
  StationRecord mixed;
  std::memcpy(static_cast<void*>(&mixed), db.data(), 196);
  // Must follow the full copy: it replaces bytes 0 to 8 and leaves 9 to 195 from record 0.
  std::memcpy(static_cast<void*>(&mixed), db.data() + 196, 9);
  ASSERT_EQ(lines.size(), 512u);
  EXPECT_EQ(lines[1] + "\r\n", RenderLine(mixed));
  // Later records find no bytes, so the mixed image carries on to the end.
  EXPECT_EQ(lines[511], lines[1]);
}

TEST(ExportStationsTest, DatabaseOf100BytesFillsOnlyTheStartOfTheImage) {
  // 100 bytes reach into Label2; the rest of the default image is zero.
  const std::string db = ValidDatabase().substr(0, 100);
  StationRecord expected;
  std::memcpy(static_cast<void*>(&expected), db.data(), 100);
  std::vector<std::string> lines = SplitLines(Export(db));
  ASSERT_EQ(lines.size(), 512u);
  for (const std::string& line : lines) {
    ASSERT_EQ(line + "\r\n", RenderLine(expected));
  }
}

TEST(ExportStationsTest, LineFeedInsideAFieldIsWrittenAsCrLf) {
  // Index 133 gives port 133 / 64 + 1 = 3 and position 133 % 64 = 5.
  StationRecord r = MakeStation(2 * 64 + 5, "12AB", "TWO\nLINES\r\nHERE",
                                std::string(16, ' '), 'A', 'B');
  r.OnLine = 1;
  r.Priority = 1;
  r.PagingEnabled = 1;
  // Bits 0, 2 and 15 are the letters A, C and P.
  r.LetterMask = 0x8005;
  std::string db;
  for (int i = 0; i < 512; ++i) db += BytesOf(r);
  std::string sheet = Export(db);
  // The length keeps the label's closing NUL: 9 bytes before the label, 17 of text, 1 NUL. Each
  // line feed gains a carriage return, even one that already follows one.
  const std::string line =
      std::string("3,5,12AB,TWO\r\nLINES\r\r\nHERE\0", 27) +
      ",16CharLabelBlank,A,B,online,pers attn,non-private,paging "
      "enabled,ACP\r\n";
  EXPECT_EQ(sheet.substr(0, line.size()), line);
}

}  // namespace
