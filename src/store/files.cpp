// Reading a file in pieces, and the names of files, on every platform's
// file system.

#include "files.h"

#include <algorithm>

#include "store/filesystem.h"

ReadResult ReadPrefix(ByteSource& in, FileBytes& bytes, size_t max_bytes) {
  // Dropped before anything is allocated, so the old buffer is not held beside the new one and no
  // earlier content outlives a failed allocation.
  bytes.data_.reset();
  bytes.size_ = 0;
  // The room grows with what is read, so that a generous limit costs
  // nothing for a small file.
  size_t room = std::min(max_bytes, kFirstReadRoom);
  // The buffer starts uninitialised; only its first `filled` bytes mean anything, which is why
  // size_ is set from `filled` and not from `room`.
  std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(room);
  size_t filled = 0;
  ReadResult result = ReadResult::kRead;
  while (filled < max_bytes) {
    if (filled == room) {
      // Doubles up to the limit: a room of 4 with a limit of 10 goes 4, 8, 10. The loop runs only
      // while `filled` is below the limit, so a full room can still grow.
      room = std::min(max_bytes, room * 2);
      std::unique_ptr<char[]> more =
          std::make_unique_for_overwrite<char[]>(room);
      std::copy(data.get(), data.get() + filled, more.get());
      data = std::move(more);
    }
    const long n = in.Read(data.get() + filled, room - filled);
    // Zero is the end of the input and negative a failure. Both leave the loop, and the bytes read
    // before a failure are still handed over.
    if (n < 0) result = ReadResult::kCannotRead;
    if (n <= 0) break;
    filled += static_cast<size_t>(n);
  }
  bytes.data_ = std::move(data);
  bytes.size_ = filled;
  return result;
}

ReadResult ReadFilePrefix(const std::string& name, FileBytes& bytes,
                          size_t max_bytes, FileProblem* why) {
  std::unique_ptr<ByteSource> in = OpenInput(name, why);
  if (in == nullptr) {
    // Emptied so that the caller does not find an earlier file's bytes.
    bytes = FileBytes();
    return ReadResult::kCannotOpen;
  }
  return ReadPrefix(*in, bytes, max_bytes);
}

ReadResult ReadFilePrefix(const std::string& name, std::string& bytes,
                          size_t max_bytes, FileProblem* why) {
  FileBytes read;
  const ReadResult result = ReadFilePrefix(name, read, max_bytes, why);
  bytes.assign(read.view());
  return result;
}

std::unique_ptr<ByteSource> OpenInput(const std::string& name,
                                      FileProblem* why) {
  return Files().OpenForReading(name, /*follow_links=*/true, why);
}

bool ChangeDirectory(const std::string& path) {
  return Files().ChangeFolder(path);
}

std::string FileNameOf(const std::string& path) { return Files().NameOf(path); }

std::string FolderOfFile(const std::string& path) {
  FileSystem& files = Files();
  std::string target = path;
  // Rewrites `target` in place, so a link a/S.csv that leads to b/S.csv gives the folder b, where
  // the file itself lies.
  files.FinalPath(target);
  return files.FolderOf(target);
}
