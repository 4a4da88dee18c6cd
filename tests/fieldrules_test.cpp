// The import's rules for the fields of one line, in-process: what each
// text becomes in the record, and which texts take their default.

#include "fieldrules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

// What the rules told, one "Field=replacement" each.
class CollectedReport : public ImportReport {
 public:
  // Each entry ends in a space, so that several defaults in one record form one string whose order
  // can be compared too. The index and the rejected text are left out of it.
  void Defaulted(int, DefaultedField field, std::string_view,
                 std::string_view replacement) override {
    told += std::string(kColumns[ColumnOf(field)].name) + "=" +
            std::string(replacement) + " ";
  }
  // Finished records leave no trace, so an empty `told` means that no default was taken.
  void RecordDone(int) override {}
  std::string told;
};

// Each of these texts is valid, and those in columns with a reported default differ from it: W001
// is not 8100, and "online" is not "offline". A field replaced by mistake therefore shows in the
// record.
const char* const kBaseFields[] = {
    "1", "0",      "W001",      "LABEL ONE", "LABEL TWO",       "A",
    "B", "online", "pers attn", "private",   "paging disabled", "ACP"};

// The line of the base fields with field `column` (1 to 12) holding `text`.
SheetLine LineWith(int column, std::string_view text) {
  SheetLine line;
  // A SheetLine left as constructed stands for a line past the end of the sheet and takes all
  // defaults, so this flag must be set for the fields to count.
  line.present = true;
  for (int c = 1; c <= kFieldsPerLine; ++c) {
    // Columns count from 1 and the arrays from 0. Column 0 matches none of them, so LineWith(0,
    // "") gives the base line unchanged.
    const std::string_view field = c == column ? text : kBaseFields[c - 1];
    line.fields[c - 1] = {field, field.size()};
  }
  return line;
}

struct FieldCase {
  int column;
  std::string text;
  size_t offset;       // Where the field lies in the record.
  std::string stored;  // The bytes stored there.
  std::string told;    // What the rules told; empty for nothing.
};

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  // The cast turns values above 127, such as 0x80 and 0xFF, into the byte with the same bits,
  // whether or not char is signed.
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

// A label takes 17 bytes in the record: up to 16 characters, then NULs to the end. The text must
// be no longer than 17 bytes, or the subtraction wraps round to a huge count.
std::string Label(const std::string& text) {
  return text + std::string(17 - text.size(), '\0');
}

// The offsets follow from the sizes: UserId at 5 takes 5 bytes, each label 17 (10 and 27), each
// bed 2 (44 and 46), each status 1 (48 to 51) and the letter set 2 (52). The letter mask is stored
// low byte first: "pca" sets bits 15, 2 and 0, which is 0x8005, stored as 5, 0x80. Letters past P
// and other characters are skipped without a report. The UserId with the byte E9 is written as two
// literals because a following 4 would be read as part of the hex escape.
const std::vector<FieldCase> kFieldCases = {
    // UserId
    {3, "7", 5, std::string("0007\0", 5), ""},
    {3, "ab", 5, std::string("00ab\0", 5), ""},
    {3, "abc", 5, std::string("0abc\0", 5), ""},
    {3, "AbC9", 5, std::string("AbC9\0", 5), ""},
    {3, "12345", 5, std::string("1234\0", 5), ""},
    {3, std::string("12\0\0", 4), 5, std::string("0012\0", 5), ""},
    {3, "", 5, std::string("8100\0", 5), "UserId=8100 "},
    {3, "12-4", 5, std::string("8100\0", 5), "UserId=8100 "},
    {3, " 123", 5, std::string("8100\0", 5), "UserId=8100 "},
    {3,
     "12\xe9"
     "4",
     5, std::string("8100\0", 5), "UserId=8100 "},
    // Labels
    {4, "ABC", 10, Label("ABC"), ""},
    {5, "ABC", 27, Label("ABC"), ""},
    {4, "16CharLabelBlank", 10, std::string(16, ' ') + '\0', ""},
    {5, "16CharLabelBlank", 27, std::string(16, ' ') + '\0', ""},
    {4, "16charlabelblank", 10, "16charlabelblank" + std::string(1, '\0'), ""},
    {4, "16CharLabelBlank and more", 10, std::string(16, ' ') + '\0', ""},
    {4, "A LABEL OF TWENTY CHARS", 10,
     "A LABEL OF TWENT" + std::string(1, '\0'), ""},
    {4, "", 10, Label(""), ""},
    {4, std::string("A\0B", 3), 10, Label(std::string("A\0B", 3)), ""},
    // Beds
    {6, "C", 44, std::string("C\0", 2), ""},
    {6, "10", 44, std::string("1\0", 2), ""},
    {6, "", 44, std::string("1\0", 2), "Bed1=1 "},
    {6, "#", 44, std::string("1\0", 2), "Bed1=1 "},
    {6, "\xe9", 44, std::string("1\0", 2), "Bed1=1 "},
    {7, "z", 46, std::string("z\0", 2), ""},
    {7, "", 46, std::string("2\0", 2), "Bed2=2 "},
    {7, " B", 46, std::string("2\0", 2), "Bed2=2 "},
    // Status tokens
    {8, "online", 48, Bytes({1}), ""},
    {8, "offline", 48, Bytes({0}), ""},
    {8, "Online", 48, Bytes({0}), "OnLine=offline "},
    {8, " online", 48, Bytes({0}), "OnLine=offline "},
    {8, "online ", 48, Bytes({0}), "OnLine=offline "},
    {8, std::string("online\0x", 8), 48, Bytes({1}), ""},
    {8, "error in online/offline", 48, Bytes({0}), "OnLine=offline "},
    {8, "", 48, Bytes({0}), "OnLine=offline "},
    {9, "routine", 49, Bytes({0}), ""},
    {9, "pers attn", 49, Bytes({1}), ""},
    {9, "priority", 49, Bytes({2}), ""},
    {9, "Pers Attn", 49, Bytes({0}), "Priority=routine "},
    {9, "error in priority", 49, Bytes({0}), "Priority=routine "},
    {10, "non-private", 50, Bytes({0}), ""},
    {10, "private", 50, Bytes({1}), ""},
    {10, "Private", 50, Bytes({0}), "Privacy=non-private "},
    {10, "private ", 50, Bytes({0}), "Privacy=non-private "},
    {11, "paging enabled", 51, Bytes({1}), ""},
    {11, "paging disabled", 51, Bytes({0}), ""},
    {11, "Paging Enabled", 51, Bytes({1}), "PagingEnabled=paging enabled "},
    {11, "", 51, Bytes({1}), "PagingEnabled=paging enabled "},
    // Letter set
    {12, "ABC", 52, Bytes({7, 0}), ""},
    {12, "pA", 52, Bytes({1, 0x80}), ""},
    {12, "pca", 52, Bytes({5, 0x80}), ""},
    {12, "AaA", 52, Bytes({1, 0}), ""},
    {12, "A-C", 52, Bytes({5, 0}), ""},
    {12, "QRZ", 52, Bytes({0, 0}), ""},
    {12, "", 52, Bytes({0, 0}), ""},
    {12, "ABCDEFGHIJKLMNOP", 52, Bytes({0xFF, 0xFF}), ""},
    // Columns 1 and 2 are never looked at: the index gives the place.
    {1, "anything at all", 0, Bytes({0, 0, 0, 0}), ""},
    {2, "", 0, Bytes({0, 0, 0, 0}), ""},
};

TEST(FieldRulesTest, EachFieldsTextAndWhatItBecomes) {
  for (const FieldCase& c : kFieldCases) {
    CollectedReport report;
    const StationRecord record =
        ImportRecord(LineWith(c.column, c.text), 0, report);
    // Only the field's own bytes are compared, with the NULs that `stored` includes, so bytes left
    // behind a shorter text would fail the case.
    EXPECT_EQ(BytesOf(record).substr(c.offset, c.stored.size()), c.stored)
        << "column " << c.column << " " << Quoted(c.text);
    EXPECT_EQ(report.told, c.told)
        << "column " << c.column << " " << Quoted(c.text);
  }
}

TEST(FieldRulesTest, BaseLineIsStoredExactly) {
  StationRecord expected =
      MakeStation(0, "W001", "LABEL ONE", "LABEL TWO", 'A', 'B');
  expected.OnLine = 1;
  expected.Priority = 1;
  expected.Privacy = 1;
  expected.PagingEnabled = 0;
  expected.LetterMask = 0x8005;
  CollectedReport report;
  // The whole record is compared here, not one field, so a rule that wrote outside its own bytes
  // would be caught as well.
  EXPECT_EQ(BytesOf(ImportRecord(LineWith(0, ""), 0, report)),
            BytesOf(expected));
  EXPECT_EQ(report.told, "");
}

// The default UserId is '8', the port + 1 and the position in two digits;
// a line past the end of the sheet takes every default, in column order.
TEST(FieldRulesTest, DefaultsFollowThePlaceAndComeInColumnOrder) {
  // Index 127 is 1 * 64 + 63, so port 1 and position 63 give "8", "2", "63". Index 511 is 7 * 64 +
  // 63 and gives 8863. The labels and the letter set are absent from the list because an empty
  // text is valid for them.
  const struct {
    int index;
    std::string told;
  } cases[] = {
      {0,
       "UserId=8100 Bed1=1 Bed2=2 OnLine=offline Priority=routine "
       "Privacy=non-private PagingEnabled=paging enabled "},
      {127,
       "UserId=8263 Bed1=1 Bed2=2 OnLine=offline Priority=routine "
       "Privacy=non-private PagingEnabled=paging enabled "},
      {511,
       "UserId=8863 Bed1=1 Bed2=2 OnLine=offline Priority=routine "
       "Privacy=non-private PagingEnabled=paging enabled "},
  };
  for (const auto& c : cases) {
    CollectedReport report;
    const StationRecord record = ImportRecord(SheetLine(), c.index, report);
    EXPECT_EQ(report.told, c.told) << c.index;
    // The place comes from the index even when there is no line to read it from.
    EXPECT_EQ(record.StationNumber, c.index);
    EXPECT_EQ(record.Port, PortOf(c.index));
    EXPECT_EQ(record.PortPosition, PositionOf(c.index));
    // The named fields end at byte 54. Whatever a new StationRecord holds after them must come
    // through the import unchanged.
    EXPECT_EQ(BytesOf(record).substr(54), BytesOf(StationRecord()).substr(54));
  }
}

}  // namespace
