// The import on sheets given as strings: its console, and what whole
// sheets of odd shapes become.

#include "writestationsdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "csvreader.h"
#include "fixtures.h"

namespace {

// The outcome of one import: `db` holds the 196-byte records end to end, and `console` holds the
// progress marks and messages in the order printed. The helpers below cut both by record index, so
// a test can look at one station at a time.
struct Import {
  std::string db;
  std::string console;
};

// Runs the whole path in memory: the text is split by ReadCsv, converted by ImportStations into
// `result.db`, and reported to a string stream in place of a real console. The stream is copied
// into the result only after the import, when all marks and messages are in it.
Import ImportSheet(const std::string& sheet) {
  std::ostringstream console;
  ConsoleImportReport report(console);
  Import result;
  ImportStations(ReadCsv(sheet), result.db, report);
  result.console = console.str();
  return result;
}

// The index is widened before the multiplication, so the offset is computed as size_t. Record 64,
// for example, starts at byte 12544. A `db` too short for the offset makes substr throw, which is
// why ExpectWellFormed checks the size first.
std::string RecordOf(const Import& import, int index) {
  return import.db.substr(static_cast<size_t>(index) * 196, 196);
}

// The position of the progress mark after `from`: a "." that ends no
// message line.
size_t NextMark(const std::string& console, size_t from) {
  // Some messages end in ".\n" ("set to offline.\n"), others have no dot at all ("UserId set to
  // 8263\n"). A dot followed by a line end is therefore skipped. The bound on `dot + 1` lets the
  // very last dot of the console count as a mark, since nothing follows it.
  size_t dot = console.find('.', from);
  while (dot != std::string::npos && dot + 1 < console.size() &&
         console[dot + 1] == '\n') {
    dot = console.find('.', dot + 1);
  }
  return dot;
}

// The messages printed for the record `index`: what comes between the
// marks of records index - 1 and index.
std::string MessagesOf(const Import& import, int index) {
  // Walks from the beginning on each call, stepping past one mark for each earlier record, so the
  // console must hold a mark for every record up to `index`. For index 0 no mark is skipped and
  // the messages start at position 0. Two adjacent marks give "", a record without messages.
  size_t start = 0;
  for (int i = 0; i < index; ++i) start = NextMark(import.console, start) + 1;
  return import.console.substr(start, NextMark(import.console, start) - start);
}

// Takes ints so that values such as 0xFF can be written without a narrowing error, and appends
// them one by one so that zero bytes are kept, which a C string literal would cut off.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

TEST(ImportStationsTest, DefaultUserIdMessageFollowsThePlace) {
  std::string sheet = SheetLines(512);
  // Empty the UserIds of lines 128 and 512 (records 127 and 511).
  auto empty_user_id = [&](int index) {
    // The line is searched anew from the start on each call. The first call shortens the sheet by
    // four bytes, so an offset kept from before it would be wrong for the second.
    size_t line = 0;
    for (int i = 0; i < index; ++i) line = sheet.find("\r\n", line) + 2;
    // The field after the second comma is the UserId. Its four characters go and both commas stay,
    // so the later columns keep their places.
    size_t start = sheet.find(',', sheet.find(',', line) + 1) + 1;
    sheet.erase(start, 4);
  };
  empty_user_id(127);
  empty_user_id(511);
  Import import = ImportSheet(sheet);
  // The default is "8", then the index divided by 64 plus 1, then the remainder in two digits. 127
  // is 1 * 64 + 63, giving 8263; 511 is 7 * 64 + 63, giving 8863.
  EXPECT_EQ(MessagesOf(import, 127),
            "ERROR in UserId of record #: 127, UserId set to 8263\n");
  EXPECT_EQ(MessagesOf(import, 511),
            "ERROR in UserId of record #: 511, UserId set to 8863\n");
  // UserId occupies five bytes from offset 5. The explicit length 5 makes the closing NUL part of
  // the expected string.
  EXPECT_EQ(RecordOf(import, 127).substr(5, 5), std::string("8263\0", 5));
  EXPECT_EQ(RecordOf(import, 511).substr(5, 5), std::string("8863\0", 5));
}

// Every record: 196 bytes, its place in bytes 0 to 3, and byte 4 and the
// fixed tail of a new record.
void ExpectWellFormed(const Import& import) {
  // A failed ASSERT leaves only this helper, not the test that called it. The size comes first
  // because the loop cuts 512 records out of `db`.
  ASSERT_EQ(import.db.size(), 512u * 196);
  const std::string fresh = BytesOf(StationRecord());
  for (int i = 0; i < 512; ++i) {
    const std::string record = RecordOf(import, i);
    // Bytes 0 and 1 are the index, low byte first; bytes 2 and 3 are its quotient and remainder by
    // 64. Record 300 thus begins 0x2C, 1, 4, 44.
    ASSERT_EQ(record.substr(0, 4), Bytes({i & 0xFF, i >> 8, i / 64, i % 64}))
        << i;
    ASSERT_EQ(record[4], '\0') << i;
    // Bytes 54 to 195 do not depend on the sheet. What a line can change lies in bytes 5 to 53.
    ASSERT_EQ(record.substr(54), fresh.substr(54)) << i;
  }
}

TEST(ImportStationsTest, SampleSheetGivesSampleDatabaseWithoutMessages) {
  Import import = ImportSheet(ValidSheet());
  ExpectWellFormed(import);
  EXPECT_EQ(import.db, ValidDatabase());
  EXPECT_EQ(import.console, std::string(512, '.'));
}

TEST(ImportStationsTest, PlacesOfRecords0And64And511) {
  Import import = ImportSheet(ValidSheet());
  EXPECT_EQ(RecordOf(import, 0).substr(0, 4), Bytes({0, 0, 0, 0}));
  EXPECT_EQ(RecordOf(import, 64).substr(0, 4), Bytes({0x40, 0, 1, 0}));
  EXPECT_EQ(RecordOf(import, 511).substr(0, 4), Bytes({0xFF, 1, 7, 0x3F}));
}

// The text must match the import's to the letter, including "Error" rather than "ERROR" in the
// last message and the missing full stop after the first three. Labels and letters have no message
// here, because leaving them empty is not reported. For index 300 the UserId is 8544: 300 / 64 + 1
// is 5 and 300 % 64 is 44.
const std::string kSevenMessages(int index) {
  const std::string n = std::to_string(index);
  return "ERROR in UserId of record #: " + n + ", UserId set to 8" +
         std::to_string(index / 64 + 1) + std::to_string(index % 64 / 10) +
         std::to_string(index % 64 % 10) + "\n" +
         "ERROR in Bed1 assignment in record #: " + n +
         ", setting to default of 1\n" +
         "ERROR in Bed2 assignment in record #: " + n +
         ", setting to default of 2\n" +
         "ERROR in OnLine setting in record #: " + n +
         ", status automatically set to offline.\n" +
         "ERROR in Priority setting in record #: " + n +
         ", status automatically set to routine.\n" +
         "ERROR in Privacy setting in record #: " + n +
         ", status automatically set to non-private.\n" +
         "Error in PagingEnabled setting in record #: " + n +
         ", status automatically set to paging enabled.\n";
}

// What a line without any usable field becomes.
std::string DefaultRecord(int index) {
  // The UserId given here is a placeholder that the memcpy below overwrites. The statuses not set
  // here stay at zero: offline, routine and non-private.
  StationRecord r = MakeStation(index, "8", "", "", '1', '2');
  // GCC 12 at -O3 takes the one-character literal put before a new string
  // here for a copy that may overlap; it cannot (the literal is no part of
  // the string): a false -Wrestrict, silenced for this line alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  std::string id = "8" + std::to_string(index / 64 + 1) +
                   std::to_string(index % 64 / 10) +
                   std::to_string(index % 64 % 10);
#pragma GCC diagnostic pop
  // `id` is exactly four characters for indexes 0 to 511, since the quotient plus 1 is at most 8
  // and the remainder takes two digits. Only those four are copied, so the fifth byte of the field
  // stays as MakeStation left it.
  std::memcpy(r.UserId, id.data(), 4);
  // Paging is the one status whose default is not zero.
  r.PagingEnabled = 1;
  return BytesOf(r);
}

TEST(ImportStationsTest, MissingLinesTakeDefaultsWithSevenMessagesEach) {
  Import import = ImportSheet(SheetLines(10));
  ExpectWellFormed(import);
  EXPECT_EQ(import.db.substr(0, 10 * 196), ValidDatabase().substr(0, 10 * 196));
  // The first missing line, the one after it, one in the middle and the last.
  for (int i : {10, 11, 300, 511}) {
    EXPECT_EQ(RecordOf(import, i), DefaultRecord(i)) << i;
    EXPECT_EQ(MessagesOf(import, i), kSevenMessages(i)) << i;
  }
}

TEST(ImportStationsTest, LastLineWithoutLineEndIsConverted) {
  std::string sheet = ValidSheet();
  // Drops the closing "\r\n", so that the last field ends with the text itself.
  sheet.resize(sheet.size() - 2);
  Import import = ImportSheet(sheet);
  EXPECT_EQ(import.db, ValidDatabase());
  EXPECT_EQ(import.console, std::string(512, '.'));
}

TEST(ImportStationsTest, LinesAfterThe512thAreNeverRead) {
  // Had either extra line been converted, `db` would differ from the 512 valid records.
  Import import = ImportSheet(ValidSheet() + "garbage,,,,\r\nmore\r\n");
  EXPECT_EQ(import.db, ValidDatabase());
}

TEST(ImportStationsTest, HeaderLineBecomesStationZeroAndMovesTheRestDown) {
  Import import = ImportSheet(
      "Port,Position,UserId,Label1,Label2,Bed1,Bed2,OnLine,Priority,Privacy,"
      "Paging,Letters\r\n" +
      ValidSheet());
  ExpectWellFormed(import);
  // "Bed1" and "Bed2" are a letter each; "UserId" is cut to "User".
  EXPECT_EQ(MessagesOf(import, 0),
            "ERROR in OnLine setting in record #: 0, status automatically set "
            "to offline.\n"
            "ERROR in Priority setting in record #: 0, status automatically "
            "set to routine.\n"
            "ERROR in Privacy setting in record #: 0, status automatically set "
            "to non-private.\n"
            "Error in PagingEnabled setting in record #: 0, status "
            "automatically set to paging enabled.\n");
  const std::string valid = ValidDatabase();
  for (int i = 1; i < 512; ++i) {
    // Station i - 1's fields in station i's place.
    ASSERT_EQ(RecordOf(import, i).substr(5, 49),
              valid.substr(static_cast<size_t>(i - 1) * 196 + 5, 49))
        << i;
  }
}

TEST(ImportStationsTest, ExtraColumnsJoinTheLetterSet) {
  Import import = ImportSheet(
      "1,0,W001,LABEL ONE,LABEL TWO,A,B,online,pers attn,private,"
      "paging disabled,AC,xyz,b,P\r\n");
  // The letter mask is stored low byte first. A, b and C set bits 0, 1 and 2, giving 0x07; P sets
  // bit 15, giving 0x80 in the high byte. The lower-case b counts, while "xyz" adds no bit and
  // causes no message.
  EXPECT_EQ(RecordOf(import, 0).substr(52, 2), Bytes({0x07, 0x80}));
  EXPECT_EQ(MessagesOf(import, 0), "");
}

// A sheet of the valid stations with line `line` (from 0) replaced.
std::string ValidSheetWith(int line, const std::string& text) {
  // ReplaceLines counts lines from 1, hence the `+ 1`. `text` must bring its own line end.
  return ReplaceLines(ValidSheet(), {{line + 1, text}});
}

// Every record but `index` must be the valid station of its place.
void ExpectOthersUnchanged(const Import& import, int index) {
  const std::string valid = ValidDatabase();
  for (int i = 0; i < 512; ++i) {
    if (i == index) continue;
    ASSERT_EQ(RecordOf(import, i),
              valid.substr(static_cast<size_t>(i) * 196, 196))
        << i;
    // For records after `index` this also shows that the messages of the changed line did not
    // disturb the count of marks.
    ASSERT_EQ(MessagesOf(import, i), "") << i;
  }
}

TEST(ImportStationsTest, EmptyLineIsAStationOfDefaultsInItsOwnPlace) {
  // A reader that dropped empty lines would move station 101 into place 100, and
  // ExpectOthersUnchanged would fail.
  Import import = ImportSheet(ValidSheetWith(100, "\r\n"));
  ExpectWellFormed(import);
  EXPECT_EQ(RecordOf(import, 100), DefaultRecord(100));
  EXPECT_EQ(MessagesOf(import, 100), kSevenMessages(100));
  ExpectOthersUnchanged(import, 100);
}

TEST(ImportStationsTest, ShortLinesGiveDefaultsForTheirMissingFields) {
  {
    // Eleven fields: no letter set, nothing to report.
    Import import = ImportSheet(ValidSheetWith(
        5,
        "1,5,W05A,LABEL,16CharLabelBlank,A,B,online,priority,private,"
        "paging enabled\r\n"));
    StationRecord r =
        MakeStation(5, "W05A", "LABEL", std::string(16, ' '), 'A', 'B');
    r.OnLine = 1;
    r.Priority = 2;
    r.Privacy = 1;
    r.PagingEnabled = 1;
    EXPECT_EQ(RecordOf(import, 5), BytesOf(r));
    EXPECT_EQ(MessagesOf(import, 5), "");
    ExpectOthersUnchanged(import, 5);
  }
  {
    // Eight fields: the last four statuses take their defaults.
    Import import =
        ImportSheet(ValidSheetWith(7, "1,7,W07A,L1,L2,C,D,online\r\n"));
    StationRecord r = MakeStation(7, "W07A", "L1", "L2", 'C', 'D');
    r.OnLine = 1;
    // Has to be set although the sheet names no paging status, since the default is enabled.
    // Priority and Privacy default to the zero already in the record.
    r.PagingEnabled = 1;
    EXPECT_EQ(RecordOf(import, 7), BytesOf(r));
    EXPECT_EQ(MessagesOf(import, 7),
              "ERROR in Priority setting in record #: 7, status automatically "
              "set to routine.\n"
              "ERROR in Privacy setting in record #: 7, status automatically "
              "set to non-private.\n"
              "Error in PagingEnabled setting in record #: 7, status "
              "automatically set to paging enabled.\n");
    ExpectOthersUnchanged(import, 7);
  }
}

TEST(ImportStationsTest, OverLongLabelIsCutAndSpoilsNothingElse) {
  // 50 characters exceed the 16 kept of a label; 200 exceed even a whole record of 196 bytes.
  for (size_t length : {50u, 200u}) {
    std::string label(length, 'L');
    // A different first letter shows which end is kept: a label cut from the front would be all L.
    label[0] = 'X';
    Import import =
        ImportSheet(ValidSheetWith(300, "5,44,W4Y0," + label +
                                            ",B2,A,B,online,routine,private,"
                                            "paging enabled,AB\r\n"));
    StationRecord r =
        MakeStation(300, "W4Y0", label.substr(0, 16), "B2", 'A', 'B');
    r.OnLine = 1;
    r.Privacy = 1;
    r.PagingEnabled = 1;
    r.LetterMask = 3;
    EXPECT_EQ(RecordOf(import, 300), BytesOf(r)) << length;
    ExpectOthersUnchanged(import, 300);
  }
}

TEST(ImportStationsTest, SheetWithoutTheLetterColumnKeepsEveryStation) {
  // What a spreadsheet program saves when no station has a letter.
  std::string sheet;
  std::string valid = ValidSheet();
  for (size_t start = 0, end;
       (end = valid.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    std::string line = valid.substr(start, end - start);
    // Cuts at the last comma, taking the comma too, so each line has eleven fields rather than
    // twelve with an empty last one.
    sheet += line.substr(0, line.rfind(',')) + "\r\n";
  }
  Import import = ImportSheet(sheet);
  EXPECT_EQ(import.console, std::string(512, '.'));
  const std::string db = ValidDatabase();
  for (int i = 0; i < 512; ++i) {
    std::string expected = db.substr(static_cast<size_t>(i) * 196, 196);
    // Bytes 52 and 53 are the letter mask, the only part that may differ from the full sheet's
    // database.
    expected[52] = expected[53] = '\0';
    ASSERT_EQ(RecordOf(import, i), expected) << i;
  }
}

}  // namespace
