// The store's primitives on a POSIX system: open(), fsync(), rename(),
// link(), flock() and their errors told as FileProblems.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <utility>

#include "store/filesystem.h"

namespace {

FileProblem ProblemOf(int error) {
  switch (error) {
    case 0:
      return FileProblem::kNone;
    case ENOENT:
    case ENOTDIR:
      return FileProblem::kMissing;
    case EISDIR:
      return FileProblem::kFolder;
    case EACCES:
    case EPERM:
      return FileProblem::kNoPermission;
    case EROFS:
      return FileProblem::kReadOnly;
    case ETXTBSY:
      return FileProblem::kHeldOpen;
    case ELOOP:
    case ENXIO:
    case ENODEV:
      return FileProblem::kNotAFile;
    case ENOSPC:
    case EDQUOT:
      return FileProblem::kDiskFull;
    case EEXIST:
      return FileProblem::kExists;
    default:
      return FileProblem::kOther;
  }
}

FileProblem Failed() { return ProblemOf(errno); }

FileProblem Done(bool ok) { return ok ? FileProblem::kNone : Failed(); }

void Tell(FileProblem* why, FileProblem problem) {
  if (why != nullptr) *why = problem;
}

ssize_t ReadSome(int fd, char* buffer, size_t size) {
  for (;;) {
    ssize_t n = read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// A file read through the source's own buffer; a failed read is -1, not
// the end.
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  ~FdSource() override { close(fd_); }
  long Read(char* buffer, size_t size) override {
    return static_cast<long>(ReadSome(fd_, buffer, size));
  }

 private:
  int fd_;
};

class FdFile : public NewFile {
 public:
  explicit FdFile(int fd) : fd_(fd) {}
  ~FdFile() override {
    if (fd_ >= 0) close(fd_);
  }

  FileProblem Write(std::string_view data) override {
    while (!data.empty()) {
      const ssize_t n = write(fd_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      // A write of nothing is a disk with no room left.
      if (n == 0) return FileProblem::kDiskFull;
      if (n < 0) return Failed();
      data.remove_prefix(static_cast<size_t>(n));
    }
    return FileProblem::kNone;
  }

  FileProblem TakeAccessOf(const std::string& like) override {
    struct stat st;
    if (like.empty() || stat(like.c_str(), &st) != 0) {
      const mode_t mask = umask(0);
      umask(mask);
      return Done(fchmod(fd_, 0666 & ~mask) == 0);
    }
    // As editors do: the owner stays where the process may keep it (as
    // root); a user who may not is left as the owner of the new file.
    if (st.st_uid != geteuid() || st.st_gid != getegid()) {
      if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
        // Not allowed: the file becomes this user's, as with any editor.
      }
    }
    return Done(fchmod(fd_, st.st_mode & 07777) == 0);
  }

  FileProblem Sync() override { return Done(fsync(fd_) == 0); }

  FileProblem Close() override {
    return Done(close(std::exchange(fd_, -1)) == 0);
  }

 private:
  int fd_;
};

class FdLock : public FolderLock {
 public:
  explicit FdLock(int fd) : fd_(fd) {}
  ~FdLock() override { close(fd_); }

 private:
  int fd_;
};

// Whether this process may act as the owner of any file (root's
// CAP_FOWNER), which a sticky folder asks of one who replaces another's
// file. Read from /proc where it is; elsewhere root is taken to have it.
bool HasOwnerPower() {
  if (FILE* status = fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned long long powers = 0;
    bool found = false;
    while (fgets(line, sizeof line, status) != nullptr) {
      if (sscanf(line, "CapEff: %llx", &powers) == 1) found = true;
    }
    fclose(status);
    constexpr int kFowner = 3;  // CAP_FOWNER
    if (found) return (powers >> kFowner) & 1;
  }
  return geteuid() == 0;
}

class PosixFiles : public FileSystem {
 public:
  // O_NONBLOCK only for the open itself: a FIFO without a writer then
  // opens at once, where a plain open would hang, and is refused.
  std::unique_ptr<ByteSource> OpenForReading(const std::string& path,
                                             bool follow_links,
                                             FileProblem* why) override {
    const int fd =
        open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                               (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) {
      const int error = errno;
      struct stat st;
      Tell(why, !follow_links && error == ELOOP &&
                        lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)
                    ? FileProblem::kLink
                    : ProblemOf(error));
      return nullptr;
    }
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
      close(fd);
      Tell(why, !known                ? FileProblem::kOther
                : S_ISDIR(st.st_mode) ? FileProblem::kFolder
                                      : FileProblem::kNotAFile);
      return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<FdSource>(fd);
  }

  FileStat Stat(const std::string& path) override {
    FileStat result;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) result.problem = Failed();
      return result;
    }
    result.kind = S_ISREG(st.st_mode)   ? FileStat::kFile
                  : S_ISDIR(st.st_mode) ? FileStat::kFolder
                  : S_ISLNK(st.st_mode) ? FileStat::kLink
                                        : FileStat::kOther;
    result.size = static_cast<uint64_t>(st.st_size);
    return result;
  }

  std::unique_ptr<NewFile> CreateNew(const std::string& path,
                                     FileProblem* why) override {
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      Tell(why, Failed());
      return nullptr;
    }
    // New, so no one else holds it: the lock tells other runs it is live.
    flock(fd, LOCK_EX | LOCK_NB);
    return std::make_unique<FdFile>(fd);
  }

  FileProblem Rename(const std::string& from, const std::string& to,
                     bool replace) override {
    // Without `replace` the name is taken by no one meanwhile: every run
    // that makes a file where names count holds the folder's lock.
    struct stat there;
    if (!replace && lstat(to.c_str(), &there) == 0) return FileProblem::kExists;
    return Done(rename(from.c_str(), to.c_str()) == 0);
  }

  FileProblem Link(const std::string& existing,
                   const std::string& name) override {
    // link() takes a symbolic link itself, never the file it leads to: the
    // caller names the file a link leads to.
    return Done(link(existing.c_str(), name.c_str()) == 0);
  }

  FileProblem Remove(const std::string& path) override {
    return Done(unlink(path.c_str()) == 0);
  }

  FileProblem MakeFolder(const std::string& path) override {
    return Done(mkdir(path.c_str(), 0777) == 0);
  }

  FileProblem RemoveFolder(const std::string& path) override {
    return Done(rmdir(path.c_str()) == 0);
  }

  FileProblem List(const std::string& folder,
                   std::vector<std::string>& names) override {
    names.clear();
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
      return errno == ENOTDIR ? FileProblem::kNotAFolder : Failed();
    }
    while (dirent* entry = readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(listing);
    return FileProblem::kNone;
  }

  FileProblem SyncFolder(const std::string& folder) override {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failed();
    int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    // Not every file system can sync a folder, and its names are then as
    // safe as it makes them.
    if (error == EINVAL || error == ENOTSUP || error == EBADF) error = 0;
    return ProblemOf(error);
  }

  FileProblem TryLockFolder(const std::string& folder,
                            std::unique_ptr<FolderLock>& lock) override {
    lock.reset();
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      // Anything else (a folder that is not there) the replace tells.
      return errno == EACCES || errno == EPERM ? FileProblem::kFolderHidden
                                               : FileProblem::kNone;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      close(fd);
      // Otherwise a file system without locks.
      return error == EWOULDBLOCK || error == EINTR ? FileProblem::kBusy
                                                    : FileProblem::kNone;
    }
    lock = std::make_unique<FdLock>(fd);
    return FileProblem::kNone;
  }

  // A live run holds a lock on its own file; the file is removed only
  // while this run holds that lock, and only if the name still names it.
  void RemoveIfStale(const std::string& path) override {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK |
                                          O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held, named;
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      unlink(path.c_str());
    }
    close(fd);
  }

  // Random bits for a temporary name; the exclusive create settles the
  // rest.
  uint64_t RandomBits() override {
    uint64_t bits = 0;
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      if (read(fd, &bits, sizeof bits) != sizeof bits) bits = 0;
      close(fd);
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return bits ^ (static_cast<uint64_t>(getpid()) << 40) ^
           static_cast<uint64_t>(now.tv_nsec) ^
           (static_cast<uint64_t>(now.tv_sec) << 20);
  }

  // A file the user may not write is read-only when no one may write it,
  // or when it is the user's own; otherwise the user lacks the right.
  FileProblem ReplaceProblem(const std::string& path) override {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return Failed();
    // O_NONBLOCK: a FIFO in the file's place fails instead of hanging.
    const int fd =
        open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      FileProblem problem = Failed();
      if (problem == FileProblem::kNoPermission &&
          ((st.st_mode & 0222) == 0 ||
           (st.st_uid == geteuid() && (st.st_mode & S_IWUSR) == 0))) {
        problem = FileProblem::kReadOnly;
      }
      return problem;
    }
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    if (!regular) return FileProblem::kNotAFile;
    // In a folder with the sticky bit (like /tmp), only the file's owner,
    // the folder's owner or root may rename another file over it.
    struct stat folder;
    const uid_t user = geteuid();
    if (stat(FolderOf(path).c_str(), &folder) == 0 &&
        (folder.st_mode & S_ISVTX) && st.st_uid != user &&
        folder.st_uid != user && !HasOwnerPower()) {
      return FileProblem::kNoPermission;
    }
    return FileProblem::kNone;
  }

  FileProblem FolderWriteProblem(const std::string& folder) override {
    if (access(folder.c_str(), W_OK | X_OK) == 0) return FileProblem::kNone;
    return errno == ENOENT  ? FileProblem::kMissing
           : errno == EROFS ? FileProblem::kReadOnly
                            : FileProblem::kFolderLocked;
  }

  bool FinalPath(std::string& path) override {
    for (int hops = 0; hops < 40; ++hops) {
      struct stat st;
      if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
      char link[4096];
      const ssize_t n = readlink(path.c_str(), link, sizeof link);
      if (n <= 0 || n == static_cast<ssize_t>(sizeof link)) return false;
      const std::string next(link, static_cast<size_t>(n));
      path = next.front() == '/' ? next : Join(FolderOf(path), next);
    }
    return false;
  }

  std::string FolderOf(const std::string& path) override {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
  }

  std::string NameOf(const std::string& path) override {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }

  std::string Join(const std::string& folder,
                   const std::string& name) override {
    if (folder == ".") return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
  }

  std::string RealFolder(const std::string& folder) override {
    char real[PATH_MAX];
    return realpath(folder.c_str(), real) != nullptr ? real : "";
  }

  bool SameFolder(const std::string& a, const std::string& b) override {
    struct stat one, other;
    return stat(a.c_str(), &one) == 0 && stat(b.c_str(), &other) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
  }

  bool ChangeFolder(const std::string& path) override {
    return chdir(path.c_str()) == 0;
  }
};

}  // namespace

FileSystem& PlatformFiles() {
  static PosixFiles files;
  return files;
}
