// Any bytes and any sequence of delimiters: the field reader writes the
// field and one NUL from the start of the buffer and nothing else, within
// the buffer; no field holds its delimiter or a line end; and a failed
// stream stays failed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "buffercleaner.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

constexpr int kGuard = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the delimiters of the reads, a bit each; the
  // rest is the sheet.
  const unsigned pattern = data[0] | data[1] << 8;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  // The same reads on two copies, into buffers filled with different
  // bytes: what a read wrote is what the two buffers then have in common.
  StringSource in_a(text), in_b(text);
  SheetStream a(in_a), b(in_b);
  bool was_failed = false;
  for (int read = 0; read < 64; ++read) {
    const char delimiter = (pattern >> (read % 16)) & 1 ? '\n' : ',';
    char buffer_a[kFieldBufferSize + kGuard];
    char buffer_b[kFieldBufferSize + kGuard];
    std::memset(buffer_a, 0xA5, sizeof buffer_a);
    std::memset(buffer_b, 0x5A, sizeof buffer_b);
    ReadField(a, buffer_a, delimiter);
    ReadField(b, buffer_b, delimiter);
    size_t written = 0;
    while (written < sizeof buffer_a &&
           buffer_a[written] == buffer_b[written]) {
      ++written;
    }
    Check(written >= 1 && written <= kFieldBufferSize);
    Check(buffer_a[written - 1] == '\0');
    for (size_t i = written; i < sizeof buffer_a; ++i) {
      Check(buffer_a[i] == '\xA5' && buffer_b[i] == '\x5A');
    }
    for (size_t i = 0; i + 1 < written; ++i) {
      Check(buffer_a[i] != delimiter && buffer_a[i] != '\n');
    }
    Check(a.failed() == b.failed() && a.at_end() == b.at_end());
    if (was_failed) Check(a.failed() && written == 1);
    was_failed = a.failed();
  }
  return 0;
}
