// The field reader on sheets given as strings.

#include "csvreader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Feeds ReadField short sheets held in strings and checks the fields it stores, the state of the
// stream afterwards and the bytes of the buffer around a field. A table row names one delimiter
// per read, and all reads of a row share one SheetStream, so each starts where the one before
// stopped. The later tests look at single bytes that a comparison of strings would miss.
struct ReaderCase {
  const char* name;
  std::string input;
  std::string delimiters;           // One read per delimiter, in order.
  std::vector<std::string> fields;  // Each field up to its NUL.
  // Set once a read has run into the end of the input, not merely taken its last character:
  // "a\r\nb\n" read by two lines leaves it false.
  bool at_end;
  // Set when a read finds nothing left. For "a,b" the read of b meets the end but still has its
  // field, so only at_end is true; one more read sets this too.
  bool failed;
};

const std::string k49(49, 'x');

// A ',' read stops before a line end and leaves it there, so a short line cannot take fields from
// the next. With "a,b\nc,d\n" the third ',' read gives "", the '\n' read gives "" and passes the
// line end, and the next read gives c.
const std::vector<ReaderCase> kReaderCases = {
    {"two delimiters in a row", "a,,b\n", ",,\n", {"a", "", "b"}, false, false},
    {"49 characters read cleanly",
     k49 + ",next\n",
     ",\n",
     {k49, "next"},
     false,
     false},
    {"50 characters keep 49 and the rest is skipped",
     k49 + "y,next\n",
     ",\n",
     {k49, "next"},
     false,
     false},
    {"60 characters keep 49 and the rest is skipped",
     k49 + std::string(11, 'y') + ",next\n",
     ",\n",
     {k49, "next"},
     false,
     false},
    {"an over-long last field skips to its line end",
     "a," + k49 + "zz\nb\n",
     ",\n\n",
     {"a", k49, "b"},
     false,
     false},
    {"an over-long field in a short line stops at the line end",
     k49 + "zz\nb,",
     ",\n,",
     {k49, "", "b"},
     false,
     false},
    {"last line without a line end", "a,b", ",\n,", {"a", "b", ""}, true, true},
    {"at end after the last field, failed only on the next read",
     "a,b",
     ",\n",
     {"a", "b"},
     true,
     false},
    {"CR LF reads as LF", "a\r\nb\n", "\n\n", {"a", "b"}, false, false},
    {"a lone CR is kept", "a\rb\r\r\n", "\n", {"a\rb\r"}, false, false},
    {"empty input fails at once", "", ",", {""}, true, true},
    {"every read after the end is empty",
     "a\n",
     "\n,,\n",
     {"a", "", "", ""},
     true,
     true},
    {"the last read takes the rest of a long line, commas included",
     "x,y,z\nnext\n",
     "\n\n",
     {"x,y,z", "next"},
     false,
     false},
    {"a ',' read stops at a line end and leaves it for the last read",
     "a,b\nc,d\n",
     ",,,\n,",
     {"a", "b", "", "", "c"},
     false,
     false},
    {"an empty line gives empty fields in its own place",
     "\r\nc,d\n",
     ",,\n,",
     {"", "", "", "c"},
     false,
     false},
    {"a quotation mark has no meaning",
     "\"a,b\"\n",
     ",\n",
     {"\"a", "b\""},
     false,
     false},
    {"spaces are kept", " a ,\n", ",\n", {" a ", ""}, false, false},
};

TEST(ReadFieldTest, Cases) {
  for (const ReaderCase& c : kReaderCases) {
    StringSource in(c.input);
    SheetStream sheet(in);
    std::vector<std::string> fields;
    for (char delimiter : c.delimiters) {
      char buffer[kFieldBufferSize];
      ReadField(sheet, buffer, delimiter);
      // The string is built up to the first NUL of a buffer that was not cleared, so ReadField has
      // to store one even when it fails.
      fields.emplace_back(buffer);
    }
    EXPECT_EQ(fields, c.fields) << c.name;
    EXPECT_EQ(sheet.at_end(), c.at_end) << c.name;
    EXPECT_EQ(sheet.failed(), c.failed) << c.name;
  }
}

TEST(ReadFieldTest, StoresNulInsideAFieldAndWritesNothingAfterItsEnd) {
  const std::string input("a\0b,", 4);
  StringSource in(input);
  SheetStream sheet(in);
  char buffer[kFieldBufferSize];
  // The filler shows which bytes were written: a, NUL, b and the closing NUL, with the '#' after
  // them untouched.
  std::memset(buffer, '#', sizeof buffer);
  ReadField(sheet, buffer, ',');
  EXPECT_EQ(std::string(buffer, 5), std::string("a\0b\0#", 5));
}

TEST(ReadFieldTest, FailedStreamOnlyClearsTheFirstByte) {
  StringSource in("online\n");
  SheetStream sheet(in);
  char buffer[kFieldBufferSize] = {};
  ReadField(sheet, buffer, '\n');
  // Only the first byte of "online" becomes NUL, and "nline" stays behind it.
  ReadField(sheet, buffer, ',');  // Meets the end at once.
  EXPECT_TRUE(sheet.failed());
  EXPECT_EQ(std::string(buffer, 7), std::string("\0nline\0", 7));
}

TEST(ReadFieldTest, FiftyCharactersNeverOverrunTheBuffer) {
  const std::string input = std::string(200, 'z') + ",";
  StringSource in(input);
  SheetStream sheet(in);
  char guarded[kFieldBufferSize + 1];
  // This byte lies just past the size a caller's buffer has, so a write beyond that size would
  // change it.
  guarded[kFieldBufferSize] = '!';
  ReadField(sheet, guarded, ',');
  EXPECT_EQ(guarded[kMaxFieldLength], '\0');
  EXPECT_EQ(guarded[kFieldBufferSize], '!');
}

}  // namespace
