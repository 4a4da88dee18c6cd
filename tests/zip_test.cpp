// The zip container: what the writer makes the reader gives back, and every
// file that is not a plain zip of a spreadsheet is refused with a reason.

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "zip.h"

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

TEST(ZipTest, PartsComeBackAsWritten) {
  std::string big;
  for (int i = 0; i < 100000; ++i) big += static_cast<char>(i * 7 % 251);
  const std::string zip =
      ZipOf({{"a.xml", "<a/>"}, {"dir/empty", ""}, {"dir/big", big}});
  ZipReader reader;
  ASSERT_TRUE(reader.Open(zip)) << reader.problem();
  std::string out;
  ASSERT_TRUE(reader.Extract("dir/big", big.size(), out)) << reader.problem();
  EXPECT_EQ(out, big);
  ASSERT_TRUE(reader.Extract("dir/empty", 0, out));
  EXPECT_EQ(out, "");
  ASSERT_TRUE(reader.Extract("a.xml", 10, out));
  EXPECT_EQ(out, "<a/>");
  EXPECT_TRUE(reader.Has("a.xml"));
  EXPECT_FALSE(reader.Has("b.xml"));
  EXPECT_FALSE(reader.Extract("b.xml", 10, out));
  EXPECT_EQ(reader.problem(), "its part b.xml is missing");
  // The same parts make the same bytes, whenever they are written.
  EXPECT_EQ(zip, ZipOf({{"a.xml", "<a/>"}, {"dir/empty", ""}, {"dir/big", big}}));
}

TEST(ZipTest, PartWithItsSizesOnlyInTheDirectoryIsRead) {
  // As LibreOffice writes: sizes and CRC after the data, zero in the local
  // header.
  std::string zip = ZipOf({{"p", "hello hello hello"}});
  Put16(zip, 6, 0x0808);
  Put32(zip, 14, 0);
  Put32(zip, 18, 0);
  Put32(zip, 22, 0);
  ZipReader reader;
  ASSERT_TRUE(reader.Open(zip));
  std::string out;
  ASSERT_TRUE(reader.Extract("p", 100, out)) << reader.problem();
  EXPECT_EQ(out, "hello hello hello");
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
  Put32(crc, directory + 16, 0x12345678);
  std::string packed = good;
  packed[40] ^= 0x55;  // Inside the packed data of "p".
  std::string encrypted = good;
  Put16(encrypted, directory + 8, 1);
  std::string zip64 = good;
  Put32(zip64, directory + 24, 0xFFFFFFFF);
  std::string disks = good;
  Put16(disks, end + 4, 1);
  std::string lying = good;  // Claims 10 bytes, unpacks to 5003.
  Put32(lying, directory + 24, 10);
  std::string huge = good;  // Claims more than the reader allows.
  Put32(huge, directory + 24, 50000000);
  std::string method = good;
  Put16(method, directory + 10, 12);  // bzip2.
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
    const bool opened = reader.Open(c.bytes);
    EXPECT_EQ(opened, c.opens) << c.what;
    if (opened) {
      std::string out;
      EXPECT_FALSE(reader.Extract("p", 1 << 20, out)) << c.what;
      EXPECT_EQ(out, "") << c.what;
    }
    EXPECT_EQ(reader.problem().substr(0, c.problem.size()), c.problem)
        << c.what << ": " << reader.problem();
  }
}

TEST(ZipTest, BombIsStoppedAtTheSizeAllowed) {
  // 20 MiB of zeros pack into about 20 kB.
  const std::string zip = ZipOf({{"bomb", std::string(20 << 20, '\0')}});
  ZipReader reader;
  ASSERT_TRUE(reader.Open(zip));
  std::string out;
  EXPECT_FALSE(reader.Extract("bomb", 2 << 20, out));
  EXPECT_EQ(reader.problem(),
            "its part bomb would unpack to 20971520 bytes, more than the 2 "
            "MiB a sheet of stations can need");
  EXPECT_LE(out.capacity(), size_t{2} << 20);
}

}  // namespace
