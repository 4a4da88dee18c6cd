// What reading a file is on every platform, on top of OpenInput().

#include "files.h"

#include <algorithm>

ReadResult ReadFilePrefix(const std::string& name, std::string& bytes,
                          size_t max_bytes, FileProblem* why) {
  bytes.clear();
  std::unique_ptr<ByteSource> in = OpenInput(name, why);
  if (in == nullptr) return ReadResult::kCannotOpen;
  // The room grows with what is read, so that a generous limit costs
  // nothing for a small file.
  bytes.resize(std::min(max_bytes, kFirstReadRoom));
  size_t filled = 0;
  ReadResult result = ReadResult::kRead;
  while (filled < max_bytes) {
    if (filled == bytes.size()) {
      bytes.resize(std::min(max_bytes, bytes.size() * 2));
    }
    const long n = in->Read(bytes.data() + filled, bytes.size() - filled);
    if (n < 0) result = ReadResult::kCannotRead;
    if (n <= 0) break;
    filled += static_cast<size_t>(n);
  }
  bytes.resize(filled);
  return result;
}
