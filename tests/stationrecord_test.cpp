// The station record's bytes: the default record against the installation's
// table of fixed values.

#include "stationrecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string BytesOf(const StationRecord& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char b : bytes) {
    if (!hex.empty()) hex += ' ';
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

TEST(StationRecordTest, DefaultRecordHoldsTheFixedTail) {
  const std::string bytes = BytesOf(StationRecord());
  ASSERT_EQ(bytes.size(), 196u);
  EXPECT_EQ(Hex(bytes.substr(54, 2)), "FF FF");
  EXPECT_EQ(Hex(bytes.substr(56, 28)),
            "60 00 4B 00 48 00 47 00 44 00 44 00 44 00 38 00 38 00 38 00 "
            "61 00 31 00 32 00 38 00");
  EXPECT_EQ(bytes.substr(84, 12), std::string(12, '\0'));
  EXPECT_EQ(Hex(bytes.substr(96, 28)),
            "00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 "
            "0A 00 0B 00 0C 00 0D 00");
  EXPECT_EQ(bytes.substr(124, 72), std::string(72, '\0'));
}

TEST(StationRecordTest, DefaultRecordZeroesEverythingBeforeTheTail) {
  // ZeroByteA and LetterMask are zero by design; the station fields are
  // zero so that no uninitialised byte can ever reach a file.
  EXPECT_EQ(BytesOf(StationRecord()).substr(0, 54), std::string(54, '\0'));
}

TEST(StationRecordTest, SixteenBitFieldsAreLittleEndian) {
  StationRecord record;
  record.StationNumber = 511;
  record.Port = 7;
  record.PortPosition = 63;
  record.LetterMask = 0x8001;  // A and P
  const std::string bytes = BytesOf(record);
  EXPECT_EQ(Hex(bytes.substr(0, 4)), "FF 01 07 3F");
  EXPECT_EQ(Hex(bytes.substr(52, 2)), "01 80");
}

}  // namespace
