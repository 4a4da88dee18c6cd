// The store's primitives on Windows: the wide-character file API,
// FlushFileBuffers(), MoveFileExW() with write-through, hard links, the
// folder's lock file, and their errors told as FileProblems.

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "store/filesystem.h"
#include "text.h"
#include "text_windows.h"

namespace {

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How long a replace waits for a program that has the file open for a
// moment (a service polling it) to let go.
constexpr ULONGLONG kReaderWaitMs = 2000;

// The folder's lock: a hidden file in the folder itself, opened with no
// sharing at all and deleted when its handle closes (also when the process
// is killed), so that every path to the folder (another drive letter, a
// share seen from another PC) meets the same lock.
constexpr char kLockName[] = ".stationedit.lock";

// The attributes a replaced file keeps (hidden, system, archive, ...):
// everything a file of its own content may carry.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Runs `attempt` until it succeeds, or until it fails with another error
// than another program's momentary hold, or until `wait_ms` have passed.
template <typename Attempt>
bool WhileHeld(Attempt attempt, ULONGLONG wait_ms) {
  const ULONGLONG deadline = GetTickCount64() + wait_ms;
  for (;;) {
    if (attempt()) return true;
    const DWORD error = GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
         error != ERROR_LOCK_VIOLATION) ||
        GetTickCount64() >= deadline) {
      SetLastError(error);
      return false;
    }
    Sleep(5);
  }
}

// What the error of a failed call on `path` means.
FileProblem ProblemOf(DWORD error, const std::wstring& path) {
  switch (error) {
    case ERROR_SUCCESS:
      return FileProblem::kNone;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return FileProblem::kMissing;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FileProblem::kHeldOpen;
    case ERROR_WRITE_PROTECT:
      return FileProblem::kReadOnly;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileProblem::kDiskFull;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return FileProblem::kExists;
    case ERROR_DIRECTORY:
      return FileProblem::kNotAFolder;
    case ERROR_ACCESS_DENIED: {
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileProblem::kFolder;
        if (attributes & FILE_ATTRIBUTE_READONLY) return FileProblem::kReadOnly;
      }
      return FileProblem::kNoPermission;
    }
    default:
      return FileProblem::kOther;
  }
}

FileProblem Failed(const std::wstring& path) {
  return ProblemOf(GetLastError(), path);
}

void Tell(FileProblem* why, FileProblem problem) {
  if (why != nullptr) *why = problem;
}

// A file read through the source's own buffer; a failed read is -1, not
// the end.
class HandleSource : public ByteSource {
 public:
  explicit HandleSource(HANDLE file) : file_(file) {}
  ~HandleSource() override { CloseHandle(file_); }
  long Read(char* buffer, size_t size) override {
    DWORD n = 0;
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1 << 30));
    if (!ReadFile(file_, buffer, piece, &n, nullptr)) return -1;
    return static_cast<long>(n);
  }

 private:
  HANDLE file_;
};

// Gives the new file `file` the permissions (the DACL) of the file `target`
// it replaces, as they were set for it or inherited, so that an account
// such as the installation's service keeps its rights. Where the old file
// cannot say, the new one keeps what its folder gives it.
void KeepPermissions(const std::wstring& target, HANDLE file) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                     : UNPROTECTED_DACL_SECURITY_INFORMATION);
  SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
  LocalFree(descriptor);
}

class HandleFile : public NewFile {
 public:
  HandleFile(HANDLE file, std::wstring path)
      : file_(file), path_(std::move(path)) {}
  ~HandleFile() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }

  FileProblem Write(std::string_view data) override {
    while (!data.empty()) {
      const DWORD piece =
          static_cast<DWORD>(std::min<size_t>(data.size(), 1 << 30));
      DWORD written = 0;
      if (!WriteFile(file_, data.data(), piece, &written, nullptr)) {
        return Failed(path_);
      }
      if (written == 0) return FileProblem::kDiskFull;
      data.remove_prefix(written);
    }
    return FileProblem::kNone;
  }

  // The new content is marked for backup (the archive attribute), as any
  // program's writing marks a file, beside the attributes the old file
  // had; zero times are left as they are.
  FileProblem TakeAccessOf(const std::string& like) override {
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    if (!like.empty()) {
      const std::wstring old = Widen(like);
      const DWORD attributes = GetFileAttributesW(old.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        basic.FileAttributes |= attributes & kKeptAttributes;
      }
      KeepPermissions(old, file_);
    }
    if (!SetFileInformationByHandle(file_, FileBasicInfo, &basic,
                                    sizeof basic)) {
      return Failed(path_);
    }
    return FileProblem::kNone;
  }

  FileProblem Sync() override {
    return FlushFileBuffers(file_) ? FileProblem::kNone : Failed(path_);
  }

  FileProblem Close() override {
    return CloseHandle(std::exchange(file_, INVALID_HANDLE_VALUE))
               ? FileProblem::kNone
               : Failed(path_);
  }

 private:
  HANDLE file_;
  std::wstring path_;
};

class LockFile : public FolderLock {
 public:
  explicit LockFile(HANDLE file) : file_(file) {}
  ~LockFile() override { CloseHandle(file_); }

 private:
  HANDLE file_;
};

// The full name of what `path` names, links followed; empty where it is
// not there.
std::wstring FinalName(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::wstring();
  std::wstring final_path(32768, L'\0');
  const DWORD size = GetFinalPathNameByHandleW(
      file, final_path.data(), static_cast<DWORD>(final_path.size()),
      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(file);
  if (size == 0 || size >= final_path.size()) return std::wstring();
  final_path.resize(size);
  return final_path;
}

// The end of the folder part of `path`: its last separator or drive colon.
std::string::size_type FolderEnd(const std::string& path) {
  return path.find_last_of("\\/:");
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Whether the name `path`, whose attributes are `attributes`, is a symbolic
// link or a junction: a reparse point of another kind (a file that a cloud
// service keeps on demand) is the file or folder it stands for.
bool IsLink(const std::wstring& path, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  FindClose(search);
  return found.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
         found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

class WindowsFiles : public FileSystem {
 public:
  // Only a file on a disk opens: a folder cannot be opened this way, and a
  // device or a pipe is refused before it is read. Others may go on
  // reading and writing it meanwhile, as a spreadsheet program that has
  // the sheet open does.
  std::unique_ptr<ByteSource> OpenForReading(const std::string& name,
                                             bool follow_links,
                                             FileProblem* why) override {
    const std::wstring path = Widen(name);
    if (!follow_links) {
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && IsLink(path, attributes)) {
        Tell(why, FileProblem::kLink);
        return nullptr;
      }
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      Tell(why, Failed(path));
      return nullptr;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
      CloseHandle(file);
      Tell(why, FileProblem::kNotAFile);
      return nullptr;
    }
    return std::make_unique<HandleSource>(file);
  }

  FileStat Stat(const std::string& name) override {
    FileStat result;
    const std::wstring path = Widen(name);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
      const FileProblem problem = Failed(path);
      if (problem != FileProblem::kMissing) result.problem = problem;
      return result;
    }
    const DWORD attributes = data.dwFileAttributes;
    result.kind = IsLink(path, attributes)                  ? FileStat::kLink
                  : (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileStat::kFolder
                                                            : FileStat::kFile;
    result.size =
        (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return result;
  }

  // Others may delete the name while it is open (so the control handler
  // can), but no one else may open it: that is how a later run tells it
  // is live.
  std::unique_ptr<NewFile> CreateNew(const std::string& name,
                                     FileProblem* why) override {
    const std::wstring path = Widen(name);
    HANDLE file = CreateFileW(
        path.c_str(),
        GENERIC_WRITE | DELETE | FILE_WRITE_ATTRIBUTES | WRITE_DAC,
        FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      Tell(why, Failed(path));
      return nullptr;
    }
    return std::make_unique<HandleFile>(file, path);
  }

  // A program that has the old file open for a moment is waited for.
  FileProblem Rename(const std::string& from, const std::string& to,
                     bool replace) override {
    const std::wstring old_name = Widen(from), new_name = Widen(to);
    const DWORD flags =
        MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    const bool moved = WhileHeld(
        [&] {
          return MoveFileExW(old_name.c_str(), new_name.c_str(), flags) != 0;
        },
        replace ? kReaderWaitMs : 0);
    return moved ? FileProblem::kNone : Failed(new_name);
  }

  FileProblem Link(const std::string& existing,
                   const std::string& name) override {
    const std::wstring path = Widen(name);
    return CreateHardLinkW(path.c_str(), Widen(existing).c_str(), nullptr)
               ? FileProblem::kNone
               : Failed(path);
  }

  FileProblem Remove(const std::string& name) override {
    const std::wstring path = Widen(name);
    return DeleteFileW(path.c_str()) ? FileProblem::kNone : Failed(path);
  }

  FileProblem MakeFolder(const std::string& name) override {
    const std::wstring path = Widen(name);
    return CreateDirectoryW(path.c_str(), nullptr) ? FileProblem::kNone
                                                   : Failed(path);
  }

  FileProblem RemoveFolder(const std::string& name) override {
    const std::wstring path = Widen(name);
    return RemoveDirectoryW(path.c_str()) ? FileProblem::kNone : Failed(path);
  }

  FileProblem List(const std::string& folder,
                   std::vector<std::string>& names) override {
    names.clear();
    const std::wstring path = Widen(folder);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) return ProblemOf(error, path);
      return (attributes & FILE_ATTRIBUTE_DIRECTORY)
                 ? FileProblem::kNoPermission
                 : FileProblem::kNotAFolder;
    }
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(Narrow(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return FileProblem::kNone;
  }

  // A folder's names are written through to the disk by the moves
  // themselves (MOVEFILE_WRITE_THROUGH), and NTFS keeps its folders in
  // its journal: a folder has nothing of its own to sync.
  FileProblem SyncFolder(const std::string&) override {
    return FileProblem::kNone;
  }

  FileProblem TryLockFolder(const std::string& folder,
                            std::unique_ptr<FolderLock>& lock) override {
    lock.reset();
    const std::wstring path = Widen(Join(folder, kLockName));
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                    nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      lock = std::make_unique<LockFile>(file);
      return FileProblem::kNone;
    }
    const DWORD error = GetLastError();
    // Held by a live run, or on its way out (delete pending); anything else
    // (a folder that is not there or may not be written) the replace
    // tells.
    const bool held =
        error == ERROR_SHARING_VIOLATION ||
        (error == ERROR_ACCESS_DENIED &&
         (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
          GetLastError() != ERROR_FILE_NOT_FOUND));
    return held ? FileProblem::kBusy : FileProblem::kNone;
  }

  // A live run holds the working folder's lock, which this run holds now,
  // so none is live. Folders and links are never touched.
  void RemoveIfStale(const std::string& name) override {
    const std::wstring path = Widen(name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      return;
    }
    HANDLE stale = CreateFileW(
        path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (stale != INVALID_HANDLE_VALUE) CloseHandle(stale);
  }

  // Random bits for a temporary name: xorshift64, enough to keep runs
  // apart; CREATE_NEW settles the rest.
  uint64_t RandomBits() override {
    if (random_ == 0) {
      LARGE_INTEGER now;
      QueryPerformanceCounter(&now);
      random_ = static_cast<uint64_t>(now.QuadPart) ^
                (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
                GetTickCount64();
    }
    random_ ^= random_ << 13;
    random_ ^= random_ >> 7;
    random_ ^= random_ << 17;
    return random_;
  }

  // The replace needs to write the file and to delete its name: a program
  // that keeps it open without sharing those (a spreadsheet program
  // showing it) makes this fail now, before anything is said or written.
  FileProblem ReplaceProblem(const std::string& name) override {
    const std::wstring target = Widen(name);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Failed(target);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileProblem::kFolder;
    if (attributes & FILE_ATTRIBUTE_READONLY) return FileProblem::kReadOnly;
    HANDLE file = INVALID_HANDLE_VALUE;
    const bool opened = WhileHeld(
        [&] {
          file = CreateFileW(target.c_str(), GENERIC_WRITE | DELETE, kShareAll,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
          return file != INVALID_HANDLE_VALUE;
        },
        kReaderWaitMs);
    if (!opened) return Failed(target);
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return disk ? FileProblem::kNone : FileProblem::kNotAFile;
  }

  FileProblem FolderWriteProblem(const std::string& folder) override {
    const DWORD attributes = GetFileAttributesW(Widen(folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & FILE_ATTRIBUTE_DIRECTORY)
               ? FileProblem::kNone
               : FileProblem::kMissing;
  }

  // Where `path` is a symbolic link (or a chain of them), the file it
  // finally leads to, which is the one to replace: the link stays a link.
  // For any other file that is there, its own full name; a file that is
  // not there is itself.
  bool FinalPath(std::string& path) override {
    const std::wstring final_path = FinalName(Widen(path));
    if (!final_path.empty()) path = Narrow(final_path);
    return true;
  }

  // Both separators count, and a drive's colon. A folder's own separator
  // goes but for a root's ("C:\", "\").
  std::string FolderOf(const std::string& path) override {
    const std::string::size_type end = FolderEnd(path);
    if (end == std::string::npos) return ".";
    std::string folder = path.substr(0, end + 1);
    if (folder.size() > 1 && IsSeparator(folder.back()) &&
        folder[folder.size() - 2] != ':' &&
        !IsSeparator(folder[folder.size() - 2])) {
      folder.pop_back();
    }
    return folder;
  }

  std::string NameOf(const std::string& path) override {
    const std::string::size_type end = FolderEnd(path);
    return end == std::string::npos ? path : path.substr(end + 1);
  }

  std::string Join(const std::string& folder,
                   const std::string& name) override {
    if (folder == ".") return name;
    const char last = folder.back();
    return IsSeparator(last) || last == ':' ? folder + name
                                            : folder + "\\" + name;
  }

  std::string RealFolder(const std::string& folder) override {
    return Narrow(FinalName(Widen(folder)));
  }

  bool SameFolder(const std::string& a, const std::string& b) override {
    BY_HANDLE_FILE_INFORMATION one, other;
    if (Identify(a, one) && Identify(b, other)) {
      return one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
             one.nFileIndexHigh == other.nFileIndexHigh &&
             one.nFileIndexLow == other.nFileIndexLow;
    }
    const std::string real_a = RealFolder(a), real_b = RealFolder(b);
    return !real_a.empty() && SameIgnoringCase(real_a, real_b);
  }

  bool ChangeFolder(const std::string& path) override {
    return SetCurrentDirectoryW(Widen(path).c_str()) != 0;
  }

 private:
  static bool Identify(const std::string& folder,
                       BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE file =
        CreateFileW(Widen(folder).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
  }

  uint64_t random_ = 0;
};

}  // namespace

FileSystem& PlatformFiles() {
  static WindowsFiles files;
  return files;
}
