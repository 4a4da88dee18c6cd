// Reading a file in one piece, and replacing one through a temporary file
// and rename().

#include "wholefile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "terminal.h"

namespace {

std::string DirectoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links to the file they lead to, which may not exist yet.
// Returns false for a loop of links.
bool FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[4096];
    ssize_t n = readlink(path.c_str(), link, sizeof link);
    if (n < 0 || n == static_cast<ssize_t>(sizeof link)) return false;
    std::string next(link, static_cast<size_t>(n));
    path = next.front() == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  return false;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Makes the rename itself durable. Not every file system can sync a
// directory, and the new content is in place either way, so a failure here
// is not an error.
void SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool ReadWholeFile(const std::string& name, std::string& bytes,
                   size_t max_bytes) {
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  bytes.clear();
  if (ok && S_ISREG(st.st_mode)) {
    bytes.reserve(std::min(static_cast<size_t>(st.st_size), max_bytes));
  }
  char chunk[65536];
  while (ok && bytes.size() < max_bytes) {
    size_t wanted = std::min(sizeof chunk, max_bytes - bytes.size());
    ssize_t n = read(fd, chunk, wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

FileReplacer::FileReplacer(std::string name) : target_(std::move(name)) {}

FileReplacer::~FileReplacer() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(temporary_.c_str());
    RemoveOnInterrupt(nullptr);
  }
}

bool FileReplacer::CheckWritable() {
  if (!FollowLinks(target_)) return false;
  // O_NONBLOCK: a FIFO in the file's place fails instead of hanging.
  const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  bool created = false;
  int fd = open(target_.c_str(), flags);
  if (fd < 0 && errno == ENOENT) {
    fd = open(target_.c_str(), flags | O_CREAT | O_EXCL, 0666);
    created = fd >= 0;
  }
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) mode_ = st.st_mode & 07777;
  close(fd);
  // The rename creates the file; until then a missing file stays missing.
  if (created) unlink(target_.c_str());
  return ok;
}

bool FileReplacer::OpenTemporary() {
  temporary_ = target_ + ".tmp";
  RemoveOnInterrupt(temporary_.c_str());
  unlink(temporary_.c_str());
  fd_ = open(temporary_.c_str(),
             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) RemoveOnInterrupt(nullptr);
  return fd_ >= 0;
}

bool FileReplacer::Commit(std::string_view data) {
  bool ok = WriteAll(fd_, data) && fchmod(fd_, mode_) == 0 && fsync(fd_) == 0;
  ok = close(std::exchange(fd_, -1)) == 0 && ok;
  ok = ok && rename(temporary_.c_str(), target_.c_str()) == 0;
  if (!ok) unlink(temporary_.c_str());
  RemoveOnInterrupt(nullptr);
  if (ok) SyncDirectory(DirectoryOf(target_));
  return ok;
}
