// Stands in for another program while an end-to-end test runs the tool
// under Wine. `hold_file FILE` keeps FILE open as a spreadsheet program
// does while it shows it: for reading and writing, others allowed only to
// read. `hold_file --folder FILE` holds the lock that a running stationedit
// holds on FILE's folder. `hold_file --poll FILE` reads FILE whole every
// millisecond, as a service of the installation may, opening it as such
// programs do (others may read and write it, not delete it), and when its
// standard input ends says how many opens and reads failed for any reason
// but a missing file. Says "held" once it holds (or polls), and lets go when
// its standard input ends.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "store/filesystem.h"
#include "text_windows.h"

namespace {

void WaitForEndOfInput() {
  char buffer[64];
  DWORD n = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n,
                  nullptr) &&
         n > 0) {
  }
}

void SayHeld() {
  std::fputs("held\n", stdout);
  std::fflush(stdout);
}

int Poll(const wchar_t* path, DWORD share) {
  SayHeld();
  std::atomic<bool> ended = false;
  std::thread watcher([&ended] {
    WaitForEndOfInput();
    ended = true;
  });
  long polls = 0, failures = 0;
  DWORD last_error = 0;
  while (!ended) {
    HANDLE file = CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ++polls;
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND) {
        ++failures;
        last_error = error;
      }
    } else {
      char buffer[65536];
      DWORD n = 0;
      while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
      }
      if (GetLastError() != ERROR_SUCCESS && n != 0) ++failures;
      CloseHandle(file);
    }
    Sleep(1);
  }
  watcher.join();
  std::printf("polls %ld failures %ld (last error %lu)\n", polls, failures,
              static_cast<unsigned long>(last_error));
  std::fflush(stdout);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // As a program that opens with fopen() does, or one that also lets
  // others rename and delete the file.
  if (argc == 3 && std::wstring(argv[1]) == L"--poll") {
    return Poll(argv[2], FILE_SHARE_READ | FILE_SHARE_WRITE);
  }
  if (argc == 3 && std::wstring(argv[1]) == L"--poll-sharing-all") {
    return Poll(argv[2],
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  }
  if (argc == 3 && std::wstring(argv[1]) == L"--folder") {
    FileSystem& files = PlatformFiles();
    std::unique_ptr<FolderLock> lock;
    if (files.TryLockFolder(files.FolderOf(Narrow(argv[2])), lock) !=
            FileProblem::kNone ||
        lock == nullptr) {
      return 1;
    }
    SayHeld();
    WaitForEndOfInput();
    return 0;
  }
  if (argc != 2) return 2;
  HANDLE file =
      CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  SayHeld();
  WaitForEndOfInput();
  CloseHandle(file);
  return 0;
}
