// The CRC-32 of zip files and of the history's records: zlib's crc32().

#ifndef STATIONEDIT_CRC32_H_
#define STATIONEDIT_CRC32_H_

#include <zlib.h>

#include <cstdint>
#include <string_view>

// The CRC-32 of `bytes` going on from `crc`, the CRC of the bytes before
// them (0 before the first).
inline uint32_t Crc32(uint32_t crc, std::string_view bytes) {
  // zlib gives the CRC of nothing for a null pointer, whatever `crc` was.
  if (bytes.empty()) return crc;
  return static_cast<uint32_t>(crc32_z(
      crc, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

#endif  // STATIONEDIT_CRC32_H_
