// Where the bytes of an input file come from: a file of the platform's (see
// files.h), or a string in tests and fuzzers.

#ifndef STATIONEDIT_BYTESOURCE_H_
#define STATIONEDIT_BYTESOURCE_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills `buffer` with up to `size` next bytes and returns how many: 0 at
  // the end of the input, -1 when the read failed (a disk error, not the
  // end).
  virtual long Read(char* buffer, size_t size) = 0;
};

// The bytes of a string, which must outlive the source.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view bytes) : rest_(bytes) {}
  long Read(char* buffer, size_t size) override {
    const size_t n = std::min(size, rest_.size());
    std::memcpy(buffer, rest_.data(), n);
    rest_.remove_prefix(n);
    return static_cast<long>(n);
  }

 private:
  std::string_view rest_;
};

#endif  // STATIONEDIT_BYTESOURCE_H_
