// The CRC-32 of zip files and of the history's records: zlib's crc32(), as
// fast as the processor allows.

#ifndef STATIONEDIT_CRC32_H_
#define STATIONEDIT_CRC32_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

// The CRC-32 of `bytes` going on from `crc`, the CRC of the bytes before
// them (0 before the first): what zlib's crc32(crc, bytes, size) gives.
uint32_t Crc32(uint32_t crc, std::string_view bytes);

#endif  // STATIONEDIT_CRC32_H_
