// The zip container: what the writer makes the reader gives back, every
// file that is not a plain zip of one reading is refused with its fault,
// here in the words the workbook reader gives it.

#include "zip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "workbookpackage.h"

namespace {

void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

void Put16(std::string& bytes, size_t at, uint16_t value) {
  for (int i = 0; i < 2; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Where the central directory's first record starts.
size_t DirectoryOf(const std::string& zip) {
  return zip.find(std::string("PK\x01\x02", 4));
}

// A field of the only part's headers, the same in the local header (at 0)
// and in the directory: flags at 8 of the directory's record, the method at
// 10, the CRC at 16, the sizes at 20 and 24 (2 bytes less into the local
// header).
void PutBoth32(std::string& zip, size_t field, uint32_t value) {
  Put32(zip, DirectoryOf(zip) + field, value);
  Put32(zip, field - 2, value);
}

void PutBoth16(std::string& zip, size_t field, uint16_t value) {
  Put16(zip, DirectoryOf(zip) + field, value);
  Put16(zip, field - 2, value);
}

// The fault of opening `bytes`, in the words the workbook reader gives it;
// "" where it opens.
std::string OpenFault(const std::string& bytes) {
  ZipReader reader;
  return ZipFaultText(reader.Open(bytes));
}

TEST(ZipTest, PartsComeBackAsWritten) {
  std::string big;
  for (int i = 0; i < 100000; ++i) big += static_cast<char>(i * 7 % 251);
  const std::string zip =
      ZipOf({{"a.xml", "<a/>"}, {"dir/empty", ""}, {"dir/big", big}});
  ZipReader reader;
  ASSERT_EQ(OpenFault(zip), "");
  ASSERT_TRUE(reader.Open(zip).ok());
  std::string out;
  ASSERT_TRUE(Extract(reader, "dir/big", big.size(), out).ok());
  EXPECT_EQ(out, big);
  ASSERT_TRUE(Extract(reader, "dir/empty", 0, out).ok());
  EXPECT_EQ(out, "");
  ASSERT_TRUE(Extract(reader, "a.xml", 10, out).ok());
  EXPECT_EQ(out, "<a/>");
  EXPECT_TRUE(reader.Has("a.xml"));
  EXPECT_FALSE(reader.Has("b.xml"));
  EXPECT_EQ(ZipFaultText(Extract(reader, "b.xml", 10, out)),
            "its part b.xml is missing");
  // The same parts make the same bytes, whenever they are written.
  EXPECT_EQ(zip, ZipOf({{"a.xml", "<a/>"}, {"dir/empty", ""}, {"dir/big", big}}));
}

TEST(ZipTest, PartWithItsSizesAfterItsDataIsRead) {
  // As LibreOffice writes: sizes and CRC after the data, with or without a
  // signature, zero in the local header.
  for (bool signature : {true, false}) {
    const std::string zip =
        RawZip({{"p", "hello hello hello", true, signature},
                {"q", "plain", false}, {"r", "", true, signature}});
    ASSERT_EQ(OpenFault(zip), "");
    ZipReader reader;
    ASSERT_TRUE(reader.Open(zip).ok());
    std::string out;
    ASSERT_TRUE(Extract(reader, "p", 100, out).ok());
    EXPECT_EQ(out, "hello hello hello");
    ASSERT_TRUE(Extract(reader, "q", 100, out).ok());
    EXPECT_EQ(out, "plain");
    ASSERT_TRUE(Extract(reader, "r", 100, out).ok());
    EXPECT_EQ(out, "");
  }
}

TEST(ZipTest, PartsAreFoundInAnyCase) {
  // Part names of a workbook are the same in any case of their letters.
  const std::string zip = ZipOf({{"xl/Workbook.xml", "<w/>"}});
  ZipReader reader;
  ASSERT_TRUE(reader.Open(zip).ok());
  EXPECT_TRUE(reader.Has("XL/workbook.XML"));
  std::string out;
  ASSERT_TRUE(Extract(reader, "xl/workbook.xml", 10, out).ok());
  EXPECT_EQ(out, "<w/>");
}

TEST(ZipTest, ArchivesOfMoreThanOneReadingAreRefusedAsDamaged) {
  // What another zip reader could read otherwise than this one: two parts
  // of one name, as written or as readers that cut a name at a NUL or
  // ignore case see them; a local header that says other than the
  // directory; parts that share bytes; bytes that no part of the directory
  // covers; two records that parse as the end record; a directory that
  // holds more records than the end record counts.
  const std::string good = ZipOf({{"p", std::string(5000, 'x') + "end"}});
  const size_t directory = DirectoryOf(good);
  struct Case {
    const char* what;
    std::string bytes;
    std::string problem;
  };
  std::string name = good;
  name[kLocalHeaderSize] = 'q';
  std::string method = good;
  Put16(method, 8, kStored);
  std::string crc = good;
  Put32(crc, 14, 0x12345678);
  std::string sizes = good;
  Put32(sizes, 22, 10);
  std::string packed = good;
  Put32(packed, 18, 10);
  std::string missing = good;
  Put32(missing, directory + 42, 7);
  std::string late = good;  // Sizes to come after the data, which has none.
  Put16(late, 6, kDataDescriptorFlag);
  std::string comment = good;  // An end record with another in its comment.
  Put16(comment, comment.size() - 2, kEndOfDirectorySize);
  comment += good.substr(good.size() - kEndOfDirectorySize);
  const RawPart inner{"inner", "secret"};
  const RawPart outer{"outer", LocalRecord(inner)};
  const RawPart beyond{"beyond", "0123456789"};
  std::string into_directory = RawZip({beyond});
  Put32(into_directory, 18, 40);
  Put32(into_directory, 22, 40);
  Put32(into_directory, DirectoryOf(into_directory) + 20, 40);
  Put32(into_directory, DirectoryOf(into_directory) + 24, 40);
  RawPart described{"d", "data", true};
  std::string wrong_record = RawZip({described});
  wrong_record[wrong_record.find("data") + 4 + 8] ^= 1;  // Its packed size.
  // A second directory, of another part "p", and its end record in the
  // comment of the first: a reader that takes the last signature reads it.
  const RawPart first{"p", "first"}, second{"p", "second"};
  const std::string body = LocalRecord(first) + LocalRecord(second);
  const std::string directory1 = DirectoryRecord(first, 0);
  const std::string directory2 =
      DirectoryRecord(second, LocalRecord(first).size());
  const size_t directory2_at =
      body.size() + directory1.size() + kEndOfDirectorySize;
  const std::string fake_end =
      body + directory1 +
      EndRecord(1, directory1.size(), body.size(),
                directory2 + EndRecord(1, directory2.size(), directory2_at));
  // The end record counts one part; the directory holds two, and a
  // reader that trusts its size reads the second.
  const std::string counted_short =
      body + directory1 + directory2 +
      EndRecord(1, directory1.size() + directory2.size(), body.size());
  // A part unlisted between two listed ones, as a reader of the local
  // headers one after another finds it.
  const std::string unlisted =
      RawZip(body + LocalRecord(inner), {first, inner}, {0, body.size()});
  const Case cases[] = {
      {"two parts of one name", ZipOf({{"p", "a"}, {"p", "b"}}),
       "the zip file is damaged: it holds two parts named p"},
      {"two parts of one name in two cases",
       ZipOf({{"xl/a.xml", "a"}, {"b", "b"}, {"XL/A.xml", "c"}}),
       "the zip file is damaged: it holds two parts named XL/A.xml"},
      {"two parts of one name up to a NUL",
       ZipOf({{"xl/a.xml", "a"}, {std::string("xl/a.xml\0x", 10), "b"}}),
       "the zip file is damaged: it holds two parts named xl/a.xml"},
      {"a name of a NUL", ZipOf({{std::string("a\0b", 3), "a"}}),
       "the zip file is damaged: the name of its part \"a\\x00b\" holds a "
       "control character"},
      {"a name of a control character", ZipOf({{"a\x1B[2J", "a"}}),
       "the zip file is damaged: the name of its part \"a\\x1B[2J\" holds a "
       "control character"},
      {"name", name, "its part p is damaged: its header gives another name"},
      {"method", method,
       "its part p is damaged: its header gives another method"},
      {"crc", crc, "its part p is damaged: its header gives another CRC"},
      {"size", sizes, "its part p is damaged: its header gives other sizes"},
      {"packed size", packed,
       "its part p is damaged: its header gives other sizes"},
      {"no header", missing, "its part p is damaged: its header is missing"},
      {"no record after the data", late,
       "its part p is damaged: the sizes and CRC after it are not those of "
       "the directory"},
      {"another record after the data", wrong_record,
       "its part d is damaged: the sizes and CRC after it are not those of "
       "the directory"},
      {"a part inside another",
       RawZip(LocalRecord(outer), {outer, inner}, {0, kLocalHeaderSize + 5}),
       "the zip file is damaged: its parts outer and inner overlap"},
      {"two entries of one part",
       RawZip(LocalRecord(inner), {inner, inner}, {0, 0}),
       "the zip file is damaged: it holds two parts named inner"},
      {"a part into the directory", into_directory,
       "the zip file is damaged: its part beyond overlaps its directory"},
      {"a part no directory lists", unlisted,
       "the zip file is damaged: it holds bytes that are in none of its "
       "parts"},
      {"two end records", comment,
       "the zip file is damaged: it has two end records"},
      {"a second directory in the comment", fake_end,
       "the zip file is damaged: it has two end records"},
      {"more records than counted", counted_short,
       "the zip file is damaged: its directory holds more than its end "
       "record counts"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenFault(c.bytes), c.problem) << c.what;
  }
  // Either reading alone is one.
  EXPECT_EQ(OpenFault(RawZip({first})), "");
  EXPECT_EQ(OpenFault(RawZip({first, inner})), "");
}

TEST(ZipTest, DamagedOrForeignFilesAreRefusedWithTheirReason) {
  const std::string good = ZipOf({{"p", std::string(5000, 'x') + "end"}});
  const size_t directory = DirectoryOf(good);
  const size_t end = good.size() - kEndOfDirectorySize;
  struct Case {
    const char* what;
    std::string bytes;
    bool opens;  // The directory reads; the part does not.
    std::string problem;
  };
  std::string crc = good;
  PutBoth32(crc, 16, 0x12345678);
  std::string packed = good;
  packed[40] ^= 0x55;  // Inside the packed data of "p".
  std::string encrypted = good;
  Put16(encrypted, directory + 8, 1);
  std::string zip64 = good;
  Put32(zip64, directory + 24, 0xFFFFFFFF);
  std::string disks = good;
  Put16(disks, end + 4, 1);
  std::string lying = good;  // Claims 10 bytes, unpacks to 5003.
  PutBoth32(lying, 24, 10);
  std::string huge = good;  // Claims more than the reader allows.
  PutBoth32(huge, 24, 50000000);
  std::string method = good;
  PutBoth16(method, 10, 12);  // bzip2.
  std::string outside = good;
  Put32(outside, end + 16, static_cast<uint32_t>(good.size()));
  const Case cases[] = {
      {"text", "1,0,0001,...\r\n", false,
       "it is not a zip file, as a spreadsheet's .xlsx is"},
      {"empty", "", false, "it is not a zip file, as a spreadsheet's .xlsx is"},
      {"cut", good.substr(0, good.size() / 2), false,
       "the zip file is damaged: its directory is missing"},
      {"directory elsewhere", outside, false,
       "the zip file is damaged: its directory is out of place"},
      {"encrypted", encrypted, false,
       "it is encrypted (saved with a password): save it again without one"},
      {"zip64", zip64, false,
       "it is a zip64 file, which no spreadsheet of 512 stations needs"},
      {"disks", disks, false, "it is a zip file spread over several disks"},
      {"crc", crc, true,
       "its part p is damaged: its check sum (CRC) is wrong"},
      {"packed data", packed, true, "its part p is damaged"},
      {"lying size", lying, true,
       "its part p is damaged: it does not unpack to its size"},
      {"huge", huge, true, "its part p would unpack to 50000000 bytes"},
      {"method", method, true,
       "its part p is packed in a way that spreadsheets do not use"},
  };
  for (const Case& c : cases) {
    ZipReader reader;
    ZipFault fault = reader.Open(c.bytes);
    EXPECT_EQ(fault.ok(), c.opens) << c.what;
    if (fault.ok()) {
      std::string out;
      fault = Extract(reader, "p", 1 << 20, out);
      EXPECT_FALSE(fault.ok()) << c.what;
      EXPECT_EQ(out, "") << c.what;
    }
    const std::string told = ZipFaultText(fault);
    EXPECT_EQ(told.substr(0, c.problem.size()), c.problem)
        << c.what << ": " << told;
  }
}

TEST(ZipTest, BombIsStoppedAtTheSizeAllowed) {
  // 20 MiB of zeros pack into about 20 kB.
  const std::string zip = ZipOf({{"bomb", std::string(20 << 20, '\0')}});
  ZipReader reader;
  ASSERT_TRUE(reader.Open(zip).ok());
  std::string out;
  EXPECT_EQ(ZipFaultText(Extract(reader, "bomb", 2 << 20, out)),
            "its part bomb would unpack to 20971520 bytes, more than the 2 "
            "MiB a sheet of stations can need");
  EXPECT_LE(out.capacity(), size_t{2} << 20);
}

}  // namespace
