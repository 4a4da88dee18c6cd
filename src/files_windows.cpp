// The files of a conversion on Windows: reading through a small buffer, and
// replacing through a temporary file of this run's own, a lock file in
// the folder, FlushFileBuffers() and MoveFileExW().

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstdint>
#include <cstdio>
#include <utility>

#include "files.h"
#include "process.h"
#include "temporaryname.h"
#include "text_windows.h"

namespace {

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How long a replace waits for a program that has the file open for a
// moment (a service polling it) to let go.
constexpr ULONGLONG kReaderWaitMs = 2000;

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

// The folder part of a path with its separator ("C:\db\", "C:", "") and the
// file's own name. Both separators count, and a drive's colon.
std::pair<std::wstring, std::wstring> SplitPath(const std::wstring& path) {
  std::wstring::size_type end = path.find_last_of(L"\\/:");
  if (end == std::wstring::npos) return {std::wstring(), path};
  return {path.substr(0, end + 1), path.substr(end + 1)};
}

// What the error of a failed open of `path` means.
FileProblem ProblemOf(DWORD error, const std::wstring& path) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return FileProblem::kMissing;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FileProblem::kHeldOpen;
    case ERROR_WRITE_PROTECT:
      return FileProblem::kReadOnly;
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

void Tell(FileProblem* why, FileProblem problem) {
  if (why != nullptr) *why = problem;
}

// What a failure to make a file or a folder `path` in the history means.
FileProblem KeepProblemOf(DWORD error, const std::wstring& path) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileProblem::kDiskFull;
    case ERROR_DIRECTORY:
      return FileProblem::kNotAFolder;
    case ERROR_ACCESS_DENIED:
      return FileProblem::kNoPermission;
    default:
      return ProblemOf(error, path);
  }
}

// A disk file opened for reading, or INVALID_HANDLE_VALUE. Folders cannot be
// opened this way. Others may go on reading and writing it meanwhile, as a
// spreadsheet program that has the sheet open does.
HANDLE OpenForReading(const std::string& name, FileProblem* why) {
  const std::wstring path = Widen(name);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Tell(why, ProblemOf(GetLastError(), path));
    return file;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    Tell(why, FileProblem::kNotAFile);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// Why the file `target` cannot be replaced; kNone also where it is missing.
// The replace needs to write the file and to delete its name: a program
// that keeps it open without sharing those (a spreadsheet program showing
// it) makes this fail now, before anything is said or written.
FileProblem TargetProblem(const std::wstring& target, DWORD* kept) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? FileProblem::kNone
                                         : ProblemOf(error, target);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileProblem::kFolder;
  if (attributes & FILE_ATTRIBUTE_READONLY) return FileProblem::kReadOnly;
  HANDLE file = INVALID_HANDLE_VALUE;
  const bool opened = WhileHeld(
      [&] {
        file =
            CreateFileW(target.c_str(), GENERIC_WRITE | DELETE, kShareAll,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return file != INVALID_HANDLE_VALUE;
      },
      kReaderWaitMs);
  if (!opened) return ProblemOf(GetLastError(), target);
  const bool disk = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  if (!disk) return FileProblem::kNotAFile;
  if (kept != nullptr) *kept = attributes;
  return FileProblem::kNone;
}

bool WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    DWORD piece = static_cast<DWORD>(std::min<size_t>(data.size(), 1 << 30));
    DWORD written = 0;
    if (!WriteFile(file, data.data(), piece, &written, nullptr) ||
        written == 0) {
      return false;
    }
    data.remove_prefix(written);
  }
  return true;
}

// A file read through the source's own buffer; a failed read is -1, not
// the end.
class HandleSource : public ByteSource {
 public:
  explicit HandleSource(HANDLE file) : file_(file) {}
  ~HandleSource() override { CloseHandle(file_); }
  long Read(char* buffer, size_t size) override {
    DWORD n = 0;
    DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1 << 30));
    if (!ReadFile(file_, buffer, piece, &n, nullptr)) return -1;
    return static_cast<long>(n);
  }

 private:
  HANDLE file_;
};

// Random bits for a temporary name: xorshift64, enough to keep runs apart;
// CREATE_NEW settles the rest.
uint64_t RandomBits() {
  static uint64_t state = 0;
  if (state == 0) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    state = static_cast<uint64_t>(now.QuadPart) ^
            (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
            GetTickCount64();
  }
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// Removes the temporary files that ended runs left for `target`: only
// files whose name proves them the tool's own (temporaryname.h). A live run
// holds the folder's lock, which this run holds now, so none is live.
// Folders and links are never touched.
void RemoveStaleTemporaries(const std::wstring& target) {
  const auto [folder, base] = SplitPath(target);
  const std::string file_name = Narrow(base);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(
      (folder + L"." + base + L".stationedit-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!IsTemporaryName(Narrow(found.cFileName), file_name) ||
        (found.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      continue;
    }
    HANDLE stale = CreateFileW(
        (folder + found.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (stale != INVALID_HANDLE_VALUE) CloseHandle(stale);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Where `path` is a symbolic link (or a chain of them), the file it finally
// leads to, which is the one to replace: the link stays a link. For any
// other file that is there, its own full name; a file that is not there is
// itself.
std::wstring FinalPath(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::wstring final_path(32768, L'\0');
  const DWORD size = GetFinalPathNameByHandleW(
      file, final_path.data(), static_cast<DWORD>(final_path.size()),
      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(file);
  if (size == 0 || size >= final_path.size()) return path;
  final_path.resize(size);
  return final_path;
}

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

// The folder's lock: a hidden file in the folder itself, opened with no
// sharing at all and deleted when its handle closes (also when the process
// is killed), so that every path to the folder (another drive letter, a
// share seen from another PC) meets the same lock.
constexpr wchar_t kLockName[] = L".stationedit.lock";

// The attributes a replaced file keeps (hidden, system, archive, ...):
// everything a file of its own content may carry.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

struct FileReplacer::State {
  std::wstring target;
  HANDLE lock = INVALID_HANDLE_VALUE;  // The folder's, held.
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;  // The temporary file.
  DWORD attributes = 0;                // Those of the old file that it keeps.
  bool exists = false;
  std::unique_ptr<ReplaceKeeper> keeper;
};

std::unique_ptr<ByteSource> OpenInput(const std::string& name,
                                      FileProblem* why) {
  HANDLE file = OpenForReading(name, why);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<HandleSource>(file);
}

FileProblem ReplaceProblem(const std::string& name) {
  const std::wstring target = Widen(name);
  const FileProblem problem = TargetProblem(target, nullptr);
  if (problem != FileProblem::kNone) return problem;
  const std::wstring folder = SplitPath(target).first;
  const DWORD attributes =
      GetFileAttributesW(folder.empty() ? L"." : folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return FileProblem::kMissing;
  }
  return FileProblem::kNone;
}

bool IsSpecialFile(const std::string&) {
  // OpenInput() opens only a file on a disk here: it refuses the others
  // itself, as kNotAFile.
  return false;
}

bool ChangeDirectory(const std::string& path) {
  return SetCurrentDirectoryW(Widen(path).c_str()) != 0;
}

FileReplacer::FileReplacer(std::string name)
    : state_(std::make_unique<State>()) {
  state_->target = FinalPath(Widen(name));
}

FileReplacer::~FileReplacer() {
  state_->keeper.reset();  // Still under the folder's lock.
  if (state_->file != INVALID_HANDLE_VALUE) {
    DeleteFileW(state_->temporary.c_str());
    CloseHandle(state_->file);
    RemoveOnInterrupt(nullptr);
  }
  if (state_->lock != INVALID_HANDLE_VALUE) CloseHandle(state_->lock);
}

FileProblem FileReplacer::Lock() {
  const std::wstring path = SplitPath(state_->target).first + kLockName;
  const ULONGLONG deadline = GetTickCount64() + kBusyWaitSeconds * 1000;
  for (;;) {
    HANDLE lock =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                    nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE) {
      state_->lock = lock;
      return FileProblem::kNone;
    }
    const DWORD error = GetLastError();
    // Held by a live run, or on its way out (delete pending); anything else
    // (a folder that is not there or may not be written) Prepare() tells.
    const bool held =
        error == ERROR_SHARING_VIOLATION ||
        (error == ERROR_ACCESS_DENIED &&
         (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
          GetLastError() != ERROR_FILE_NOT_FOUND));
    if (!held) return FileProblem::kNone;
    if (GetTickCount64() >= deadline) return FileProblem::kBusy;
    Sleep(10);
  }
}

FileProblem FileReplacer::Prepare() {
  State& s = *state_;
  DWORD attributes = 0;
  const FileProblem problem = TargetProblem(s.target, &attributes);
  if (problem != FileProblem::kNone) return problem;
  s.exists = attributes != 0;
  s.attributes = attributes & kKeptAttributes;

  if (s.lock != INVALID_HANDLE_VALUE) RemoveStaleTemporaries(s.target);
  // Others may delete the name while it is open (so the control handler can),
  // but no one else may open it: that is how a later run tells it is live.
  DWORD error = 0;
  CreateRemovedOnInterrupt([&s, &error] {
    const auto [folder, base] = SplitPath(s.target);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::wstring name =
          folder + Widen(TemporaryName(Narrow(base), RandomBits()));
      s.file = CreateFileW(
          name.c_str(),
          GENERIC_WRITE | DELETE | FILE_WRITE_ATTRIBUTES | WRITE_DAC,
          FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
          nullptr);
      if (s.file != INVALID_HANDLE_VALUE) {
        s.temporary = name;
        return Narrow(name);
      }
      error = GetLastError();
      if (error != ERROR_FILE_EXISTS) break;
    }
    return std::string();
  });
  if (s.file != INVALID_HANDLE_VALUE) return FileProblem::kNone;
  // The file is fine, so what failed is making a file in its folder.
  return error == ERROR_ACCESS_DENIED ? FileProblem::kFolderLocked
                                      : ProblemOf(error, s.target);
}

bool FileReplacer::Commit(std::string_view data) {
  State& s = *state_;
  bool ok = WriteAll(s.file, data);
  // The new content is marked for backup (the archive attribute), as any
  // program's writing marks a file, beside the attributes the file kept.
  FILE_BASIC_INFO basic = {};  // Zero times are left as they are.
  basic.FileAttributes = s.attributes | FILE_ATTRIBUTE_ARCHIVE;
  if (s.exists) KeepPermissions(s.target, s.file);
  ok = ok &&
       SetFileInformationByHandle(s.file, FileBasicInfo, &basic, sizeof basic);
  ok = ok && FlushFileBuffers(s.file);
  // Closed before the rename, so that the new file is never held by this
  // run under its final name (a program reading it would meet a sharing
  // violation); the folder's lock keeps other runs from taking it for
  // stale meanwhile. A program that has the old file open for a moment is
  // waited for.
  ok = CloseHandle(std::exchange(s.file, INVALID_HANDLE_VALUE)) && ok;
  // An interrupt comes before the history's record and the rename, which
  // then leave nothing, or after both.
  return HoldingInterrupts([&s, &data, ok] {
    bool done = ok && (s.keeper == nullptr || s.keeper->BeforeRename(data));
    done = done && WhileHeld(
                       [&s] {
                         return MoveFileExW(s.temporary.c_str(),
                                            s.target.c_str(),
                                            MOVEFILE_REPLACE_EXISTING |
                                                MOVEFILE_WRITE_THROUGH) != 0;
                       },
                       kReaderWaitMs);
    if (!done) DeleteFileW(s.temporary.c_str());
    RemoveOnInterrupt(nullptr);
    if (s.keeper != nullptr) s.keeper->AfterRename(done);
    return done;
  });
}

std::string FileReplacer::ReplacedFile() const {
  return Narrow(state_->target);
}

bool FileReplacer::Locked() const {
  return state_->lock != INVALID_HANDLE_VALUE;
}

bool FileReplacer::Existed() const { return state_->exists; }

void FileReplacer::KeepWith(std::unique_ptr<ReplaceKeeper> keeper) {
  state_->keeper = std::move(keeper);
}

FileProblem MakeFolder(const std::string& path, bool* made) {
  const std::wstring folder = Widen(path);
  *made = CreateDirectoryW(folder.c_str(), nullptr) != 0;
  if (*made) return FileProblem::kNone;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & FILE_ATTRIBUTE_DIRECTORY)
               ? FileProblem::kNone
               : FileProblem::kNotAFolder;
  }
  return KeepProblemOf(error, folder);
}

bool ListFolder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((Widen(path) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // A folder that is not there holds no names; anything else in its
    // place, or one that may not be listed, cannot be read.
    if (GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
      return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

KeepResult KeepFile(const std::string& source, const std::string& kept,
                    FileProblem* why) {
  const std::wstring from = Widen(source), to = Widen(kept);
  if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) {
    return KeepResult::kLinked;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) return KeepResult::kTaken;
  // No hard link here (FAT, a network share that has none, another disk):
  // a copy, under a temporary name until it is whole.
  HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, kShareAll, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) {
    Tell(why, ProblemOf(GetLastError(), from));
    return KeepResult::kFailed;
  }
  const auto [folder, base] = SplitPath(to);
  const std::wstring temporary =
      folder + Widen(TemporaryName(Narrow(base), RandomBits()));
  HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    Tell(why, KeepProblemOf(GetLastError(), to));
    CloseHandle(in);
    return KeepResult::kFailed;
  }
  DWORD error = 0;
  char buffer[64 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &n, nullptr)) {
      error = GetLastError();
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, std::string_view(buffer, n))) {
      error = GetLastError();
      break;
    }
  }
  if (error == 0 && !FlushFileBuffers(out)) error = GetLastError();
  if (!CloseHandle(out) && error == 0) error = GetLastError();
  CloseHandle(in);
  KeepResult result = KeepResult::kCopied;
  if (error == 0 &&
      !MoveFileExW(temporary.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      result = KeepResult::kTaken;
      error = 0;
    }
  }
  if (error != 0) {
    Tell(why, KeepProblemOf(error, to));
    result = KeepResult::kFailed;
  }
  if (result != KeepResult::kCopied) DeleteFileW(temporary.c_str());
  return result;
}

bool WriteNewFile(const std::string& name, std::string_view data) {
  const std::wstring target = Widen(name);
  const auto [folder, base] = SplitPath(target);
  const std::wstring temporary =
      folder + Widen(TemporaryName(Narrow(base), RandomBits()));
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(file, data);
  ok = CloseHandle(file) && ok;
  // Without MOVEFILE_REPLACE_EXISTING, a name that is there stays.
  ok = ok && MoveFileExW(temporary.c_str(), target.c_str(), 0);
  if (!ok) DeleteFileW(temporary.c_str());
  return ok;
}

bool RemoveFile(const std::string& name) {
  return DeleteFileW(Widen(name).c_str()) != 0;
}

bool RemoveEmptyFolder(const std::string& path) {
  return RemoveDirectoryW(Widen(path).c_str()) != 0;
}
