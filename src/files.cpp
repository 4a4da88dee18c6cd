// What reading a file is on every platform, on top of OpenInput().

#include "files.h"

#include <algorithm>

ReadResult ReadFilePrefix(const std::string& name, FileBytes& bytes,
                          size_t max_bytes, FileProblem* why) {
  bytes.data_.reset();
  bytes.size_ = 0;
  std::unique_ptr<ByteSource> in = OpenInput(name, why);
  if (in == nullptr) return ReadResult::kCannotOpen;
  // The room grows with what is read, so that a generous limit costs
  // nothing for a small file.
  size_t room = std::min(max_bytes, kFirstReadRoom);
  std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(room);
  size_t filled = 0;
  ReadResult result = ReadResult::kRead;
  while (filled < max_bytes) {
    if (filled == room) {
      room = std::min(max_bytes, room * 2);
      std::unique_ptr<char[]> more = std::make_unique_for_overwrite<char[]>(room);
      std::copy(data.get(), data.get() + filled, more.get());
      data = std::move(more);
    }
    const long n = in->Read(data.get() + filled, room - filled);
    if (n < 0) result = ReadResult::kCannotRead;
    if (n <= 0) break;
    filled += static_cast<size_t>(n);
  }
  bytes.data_ = std::move(data);
  bytes.size_ = filled;
  return result;
}

ReadResult ReadFilePrefix(const std::string& name, std::string& bytes,
                          size_t max_bytes, FileProblem* why) {
  FileBytes read;
  const ReadResult result = ReadFilePrefix(name, read, max_bytes, why);
  bytes.assign(read.view());
  return result;
}
