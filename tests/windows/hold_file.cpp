// Stands in for another program while an end-to-end test runs the tool
// under Wine. `hold_file FILE` keeps FILE open as a spreadsheet program
// does while it shows it: for reading and writing, others allowed only to
// read. `hold_file --folder FILE` holds the lock that a running stationedit
// holds on FILE's folder. Says "held" once it holds, and lets go when its
// standard input ends.

#include <windows.h>

#include <cstdio>
#include <string>

#include "files.h"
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--folder") {
    FileReplacer replacer(Narrow(argv[2]));
    if (!replacer.Lock()) return 1;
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
