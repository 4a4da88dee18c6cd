// The CRC-32 is zlib's for every length, position and CRC to go on from:
// the folding of 16-byte blocks and its tail by table meet at each size.

#include "crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace {

uint32_t ZlibCrc(uint32_t crc, std::string_view bytes) {
  return static_cast<uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()),
            static_cast<uInt>(bytes.size())));
}

TEST(Crc32Test, IsZlibsForEveryLengthOffsetAndStart) {
  std::mt19937 random(7);
  std::string bytes(5000, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  for (size_t size = 0; size <= 300; ++size) {
    for (size_t offset : {0, 1, 7, 15}) {
      const std::string_view piece(bytes.data() + offset, size);
      for (uint32_t start : {0u, 0xFFFFFFFFu, 0x1234ABCDu}) {
        ASSERT_EQ(Crc32(start, piece), ZlibCrc(start, piece))
            << size << " bytes at " << offset << " from " << start;
      }
    }
  }
  EXPECT_EQ(Crc32(0, bytes), ZlibCrc(0, bytes));
  // In pieces, as a zip's part is written, it is the CRC of the whole.
  uint32_t crc = 0;
  for (size_t at = 0; at < bytes.size(); at += 449) {
    crc = Crc32(crc, std::string_view(bytes).substr(at, 449));
  }
  EXPECT_EQ(crc, ZlibCrc(0, bytes));
}

TEST(Crc32Test, KnownValuesAndNothing) {
  EXPECT_EQ(Crc32(0, "123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, std::string(1 << 20, 'a')), ZlibCrc(0, std::string(1 << 20, 'a')));
  // Nothing leaves the CRC as it was, also from a view of no bytes at all.
  EXPECT_EQ(Crc32(0x89ABCDEF, std::string_view()), 0x89ABCDEFu);
}

}  // namespace
