// The files of a conversion on a POSIX system: reading through a small
// buffer, and replacing through a temporary file of this run's own, a lock
// on the folder, fsync() and rename().

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "files.h"
#include "process.h"
#include "temporaryname.h"

namespace {

std::string DirectoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file they lead to, which may not exist yet.
// Returns false for a loop of links.
bool FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[4096];
    ssize_t n = readlink(path.c_str(), link, sizeof link);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof link)) return false;
    std::string next(link, static_cast<size_t>(n));
    path = next.front() == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  return false;
}

// What a failed open of a file means.
FileProblem ProblemOf(int error) {
  switch (error) {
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
    default:
      return FileProblem::kOther;
  }
}

void Tell(FileProblem* why, FileProblem problem) {
  if (why != nullptr) *why = problem;
}

// What a failure to make a file or a folder in the history means.
FileProblem KeepProblemOf(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return FileProblem::kDiskFull;
    case ENOTDIR:
      return FileProblem::kNotAFolder;
    default:
      return ProblemOf(error);
  }
}

// O_NONBLOCK only for the open itself: a FIFO without a writer then opens
// at once and reads as empty, where a plain open would hang.
int OpenForReading(const std::string& name, FileProblem* why) {
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    Tell(why, ProblemOf(errno));
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    Tell(why, FileProblem::kFolder);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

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

// Why the existing file `target` (its lstat() in `st`) cannot be replaced.
// A file the user may not write is read-only when no one may write it, or
// when it is the user's own; otherwise the user lacks the right.
FileProblem TargetProblem(const std::string& target, struct stat& st) {
  // O_NONBLOCK: a FIFO in the file's place fails instead of hanging.
  int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    FileProblem problem = ProblemOf(errno);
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
  // In a folder with the sticky bit (like /tmp), only the file's owner, the
  // folder's owner or root may rename another file over it.
  struct stat folder;
  const uid_t user = geteuid();
  if (stat(DirectoryOf(target).c_str(), &folder) == 0 &&
      (folder.st_mode & S_ISVTX) && st.st_uid != user &&
      folder.st_uid != user && !HasOwnerPower()) {
    return FileProblem::kNoPermission;
  }
  return FileProblem::kNone;
}

ssize_t ReadSome(int fd, char* buffer, size_t size) {
  for (;;) {
    ssize_t n = read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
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

// Removes the temporary files that killed runs left for `target`: only
// regular files whose name proves them the tool's own (temporaryname.h),
// and of those only what no live run holds (a live run holds a lock on its
// own).
void RemoveStaleTemporaries(const std::string& target) {
  const std::string dir = DirectoryOf(target);
  const std::string base = BaseNameOf(target);
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return;
  while (dirent* entry = readdir(listing)) {
    if (!IsTemporaryName(entry->d_name, base)) continue;
    const std::string path = dir + "/" + entry->d_name;
    int fd = open(path.c_str(),
                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(listing);
}

// Random bits for a temporary name; the exclusive create settles the rest.
uint64_t RandomBits() {
  uint64_t bits = 0;
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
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

void SleepMilliseconds(long ms) {
  timespec t = {0, ms * 1000000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace

struct FileReplacer::State {
  std::string target;
  bool target_known = false;  // False for a loop of symbolic links.
  int lock_fd = -1;           // The folder, locked; -1 without a lock.
  std::string temporary;
  int fd = -1;  // The temporary file, locked while this run lives.
  bool exists = false;
  mode_t mode = 0644;
  uid_t uid = 0;
  gid_t gid = 0;
  std::unique_ptr<ReplaceKeeper> keeper;
};

std::unique_ptr<ByteSource> OpenInput(const std::string& name,
                                      FileProblem* why) {
  int fd = OpenForReading(name, why);
  if (fd < 0) return nullptr;
  return std::make_unique<FdSource>(fd);
}

FileProblem ReplaceProblem(const std::string& name) {
  std::string target = name;
  if (!FollowLinks(target)) return FileProblem::kNotAFile;
  struct stat st;
  if (lstat(target.c_str(), &st) == 0) {
    const FileProblem problem = TargetProblem(target, st);
    if (problem != FileProblem::kNone) return problem;
  } else if (errno != ENOENT) {
    return ProblemOf(errno);
  }
  if (access(DirectoryOf(target).c_str(), W_OK | X_OK) != 0) {
    return errno == ENOENT  ? FileProblem::kMissing
           : errno == EROFS ? FileProblem::kReadOnly
                            : FileProblem::kFolderLocked;
  }
  return FileProblem::kNone;
}

bool IsSpecialFile(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
         !S_ISDIR(st.st_mode);
}

bool ChangeDirectory(const std::string& path) {
  return chdir(path.c_str()) == 0;
}

FileReplacer::FileReplacer(std::string name)
    : state_(std::make_unique<State>()) {
  state_->target = std::move(name);
  state_->target_known = FollowLinks(state_->target);
}

FileReplacer::~FileReplacer() {
  state_->keeper.reset();  // Still under the folder's lock.
  if (state_->fd >= 0) {
    unlink(state_->temporary.c_str());
    close(state_->fd);
    RemoveOnInterrupt(nullptr);
  }
  if (state_->lock_fd >= 0) close(state_->lock_fd);
}

FileProblem FileReplacer::Lock() {
  // Prepare() will tell what else is wrong.
  if (!state_->target_known) return FileProblem::kNone;
  int fd = open(DirectoryOf(state_->target).c_str(),
                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return errno == EACCES || errno == EPERM ? FileProblem::kFolderHidden
                                             : FileProblem::kNone;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(kBusyWaitSeconds);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      close(fd);  // A file system without locks.
      return FileProblem::kNone;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      return FileProblem::kBusy;
    }
    SleepMilliseconds(10);
  }
  state_->lock_fd = fd;
  return FileProblem::kNone;
}

FileProblem FileReplacer::Prepare() {
  State& s = *state_;
  if (!s.target_known) return FileProblem::kNotAFile;
  struct stat st;
  s.exists = lstat(s.target.c_str(), &st) == 0;
  if (s.exists) {
    const FileProblem problem = TargetProblem(s.target, st);
    if (problem != FileProblem::kNone) return problem;
    s.mode = st.st_mode & 07777;
    s.uid = st.st_uid;
    s.gid = st.st_gid;
  } else if (errno == ENOENT) {
    mode_t mask = umask(0);
    umask(mask);
    s.mode = 0666 & ~mask;
  } else {
    return ProblemOf(errno);
  }

  if (s.lock_fd >= 0) RemoveStaleTemporaries(s.target);
  // The name is registered only once the file is ours: a name registered
  // before could remove another run's file.
  int error = 0;
  CreateRemovedOnInterrupt([&s, &error] {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = DirectoryOf(s.target) + "/" +
                         TemporaryName(BaseNameOf(s.target), RandomBits());
      s.fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (s.fd >= 0) {
        flock(s.fd, LOCK_EX | LOCK_NB);  // New, so no one else holds it.
        s.temporary = name;
        return name;
      }
      error = errno;
      if (error != EEXIST) break;
    }
    return std::string();
  });
  if (s.fd >= 0) return FileProblem::kNone;
  // The file is fine, so what failed is making a file in its folder.
  const FileProblem problem = ProblemOf(error);
  return problem == FileProblem::kNoPermission ? FileProblem::kFolderLocked
                                               : problem;
}

bool FileReplacer::Commit(std::string_view data) {
  State& s = *state_;
  bool ok = WriteAll(s.fd, data);
  // As editors do: the owner stays where the process may keep it (as
  // root); a user who may not is left as the owner of the new file.
  if (ok && s.exists && (s.uid != geteuid() || s.gid != getegid())) {
    if (fchown(s.fd, s.uid, s.gid) != 0) {
      // Not allowed: the file becomes this user's, as with any editor.
    }
  }
  ok = ok && fchmod(s.fd, s.mode) == 0 && fsync(s.fd) == 0;
  // An interrupt comes before the history's record and the rename, which
  // then leave nothing, or after both.
  const bool renamed = HoldingInterrupts([&s, &data, ok] {
    // Renamed while still open and locked, so no other run ever sees it as
    // stale.
    const bool done =
        ok && (s.keeper == nullptr || s.keeper->BeforeRename(data)) &&
        rename(s.temporary.c_str(), s.target.c_str()) == 0;
    if (!done) unlink(s.temporary.c_str());
    RemoveOnInterrupt(nullptr);
    if (s.keeper != nullptr) s.keeper->AfterRename(done);
    return done;
  });
  ok = close(std::exchange(s.fd, -1)) == 0 && renamed;
  if (ok) SyncDirectory(DirectoryOf(s.target));
  return ok;
}

std::string FileReplacer::ReplacedFile() const { return state_->target; }

bool FileReplacer::Locked() const { return state_->lock_fd >= 0; }

bool FileReplacer::Existed() const { return state_->exists; }

void FileReplacer::KeepWith(std::unique_ptr<ReplaceKeeper> keeper) {
  state_->keeper = std::move(keeper);
}

FileProblem MakeFolder(const std::string& path, bool* made) {
  *made = mkdir(path.c_str(), 0777) == 0;
  if (*made) return FileProblem::kNone;
  const int error = errno;
  struct stat st;
  if (error == EEXIST) {
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
               ? FileProblem::kNone
               : FileProblem::kNotAFolder;
  }
  return KeepProblemOf(error);
}

bool ListFolder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* listing = opendir(path.c_str());
  if (listing == nullptr) return errno == ENOENT;
  while (dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(listing);
  return true;
}

KeepResult KeepFile(const std::string& source, const std::string& kept,
                    FileProblem* why) {
  // link() takes a symbolic link itself, never the file it leads to: the
  // source is the replaced file, a link's target.
  if (link(source.c_str(), kept.c_str()) == 0) return KeepResult::kLinked;
  if (errno == EEXIST) return KeepResult::kTaken;
  // No hard link here (a file system without them, another disk, too many
  // links): a copy, under a temporary name until it is whole.
  int in = open(source.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (in < 0) {
    Tell(why, ProblemOf(errno));
    return KeepResult::kFailed;
  }
  struct stat st;
  const mode_t mode = fstat(in, &st) == 0 ? (st.st_mode & 0666) : 0600;
  const std::string temporary =
      DirectoryOf(kept) + "/" + TemporaryName(BaseNameOf(kept), RandomBits());
  int out =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    Tell(why, KeepProblemOf(errno));
    close(in);
    return KeepResult::kFailed;
  }
  int error = 0;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ReadSome(in, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0) error = errno;
      break;
    }
    if (!WriteAll(out, std::string_view(buffer, static_cast<size_t>(n)))) {
      error = errno == 0 ? ENOSPC : errno;
      break;
    }
  }
  if (error == 0 && (fchmod(out, mode) != 0 || fsync(out) != 0)) error = errno;
  if (close(out) != 0 && error == 0) error = errno;
  close(in);
  KeepResult result = KeepResult::kCopied;
  if (error == 0) {
    // The name is taken by no one else: a run that keeps a file holds the
    // folder's lock.
    struct stat there;
    if (lstat(kept.c_str(), &there) == 0) {
      result = KeepResult::kTaken;
    } else if (rename(temporary.c_str(), kept.c_str()) != 0) {
      error = errno;
    }
  }
  if (error != 0) {
    Tell(why, KeepProblemOf(error));
    result = KeepResult::kFailed;
  }
  if (result != KeepResult::kCopied) unlink(temporary.c_str());
  return result;
}

bool WriteNewFile(const std::string& name, std::string_view data) {
  const std::string temporary =
      DirectoryOf(name) + "/" + TemporaryName(BaseNameOf(name), RandomBits());
  int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data);
  ok = close(fd) == 0 && ok;
  struct stat there;
  ok = ok && lstat(name.c_str(), &there) != 0 && errno == ENOENT &&
       rename(temporary.c_str(), name.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

bool RemoveFile(const std::string& name) { return unlink(name.c_str()) == 0; }

bool RemoveEmptyFolder(const std::string& path) {
  return rmdir(path.c_str()) == 0;
}
