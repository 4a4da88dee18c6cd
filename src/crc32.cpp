#include "crc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

uint32_t ByTable(uint32_t crc, const unsigned char* p, size_t n) {
  // zlib gives the CRC of nothing for a null pointer, whatever `crc` was.
  if (n == 0) return crc;
  return static_cast<uint32_t>(crc32_z(crc, p, n));
}

#if defined(__x86_64__)

// Carry-less multiplication folds the bytes 16 at a time into a remainder
// of 16 bytes that has the CRC of all of them; zlib's table then takes
// that remainder and the last bytes. A block of 16 bytes read as one
// little-endian number holds the highest power of x in its lowest bit (the
// CRC's bits are reflected), so its low half H and high half L stand for
// H·x^64 + L. Moving the block F bits further on multiplies it by x^F, and
// modulo the CRC's polynomial P that is H·(x^(64+F) mod P) + L·(x^F mod P):
// two products of 64 by 32 bits. The multiplication of two reflected
// numbers gives their product times x, so each constant is x^(n-1) mod P,
// reflected in 64 bits.
constexpr uint64_t kFold512High = 0x653d982200000000;  // x^575 mod P
constexpr uint64_t kFold512Low = 0xcad38e8f00000000;   // x^511 mod P
constexpr uint64_t kFold128High = 0x65673b4600000000;  // x^191 mod P
constexpr uint64_t kFold128Low = 0x9ba54c6f00000000;   // x^127 mod P

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i block,
                                                          __m128i by) {
  return _mm_xor_si128(_mm_clmulepi64_si128(block, by, 0x00),
                       _mm_clmulepi64_si128(block, by, 0x11));
}

__attribute__((target("pclmul,sse2"))) uint32_t ByFolding(
    uint32_t crc, const unsigned char* p, size_t n) {
  const auto load = [](const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  // Four blocks at a time, each folded 64 bytes on; the CRC so far (zlib's
  // inverted) is added to the first bytes.
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
  p += 64;
  n -= 64;
  const __m128i by512 = _mm_set_epi64x(static_cast<long long>(kFold512Low),
                                       static_cast<long long>(kFold512High));
  for (; n >= 64; p += 64, n -= 64) {
    x0 = _mm_xor_si128(Fold(x0, by512), load(p));
    x1 = _mm_xor_si128(Fold(x1, by512), load(p + 16));
    x2 = _mm_xor_si128(Fold(x2, by512), load(p + 32));
    x3 = _mm_xor_si128(Fold(x3, by512), load(p + 48));
  }
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kFold128Low),
                                       static_cast<long long>(kFold128High));
  __m128i x = _mm_xor_si128(Fold(x0, by128), x1);
  x = _mm_xor_si128(Fold(x, by128), x2);
  x = _mm_xor_si128(Fold(x, by128), x3);
  for (; n >= 16; p += 16, n -= 16) x = _mm_xor_si128(Fold(x, by128), load(p));
  alignas(16) unsigned char rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
  // The remainder stands for all the bytes folded, read from a CRC of 0
  // before zlib's inversion.
  return ByTable(ByTable(0xFFFFFFFF, rest, sizeof rest), p, n);
}

bool CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul");
  return can;
}

#else

bool CanFold() { return false; }
uint32_t ByFolding(uint32_t crc, const unsigned char* p, size_t n) {
  return ByTable(crc, p, n);
}

#endif

}  // namespace

uint32_t Crc32(uint32_t crc, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // Below 64 bytes, folding has nothing to gain.
  if (bytes.size() < 64 || !CanFold()) return ByTable(crc, p, bytes.size());
  return ByFolding(crc, p, bytes.size());
}
