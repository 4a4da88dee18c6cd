// The console on Windows: keys from the console's input events, the
// console control handler that removes an interrupted run's temporary file,
// and the command line in UTF-8.

#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <stdio.h>

#include <algorithm>

#include "terminal.h"
#include "text_windows.h"

namespace {

// Guards the name of the file an interrupt removes. The control handler
// runs on a thread of its own; once it has taken this it never lets go,
// so the main thread cannot name a new file while the process ends.
CRITICAL_SECTION g_interrupt_lock;
std::wstring* g_interrupt_file = nullptr;

// Ctrl-C, Ctrl-Break, closing the console window, logging off and shutting
// down all end the process: the temporary file goes first, then the process
// ends with the status of a Ctrl-C, as the system's own handler would end
// it. TerminateProcess rather than ExitProcess: the main thread may be
// stopped anywhere, even holding a lock that the run-time library's exit
// would wait for.
BOOL WINAPI OnConsoleEvent(DWORD) {
  EnterCriticalSection(&g_interrupt_lock);
  if (g_interrupt_file != nullptr && !g_interrupt_file->empty()) {
    DeleteFileW(g_interrupt_file->c_str());
  }
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

void SetUpHandler() {
  static bool done = false;
  if (done) return;
  done = true;
  InitializeCriticalSection(&g_interrupt_lock);
  g_interrupt_file = new std::wstring();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// What ReadKey gives for a key that types no character: a function key, a
// cursor key, Insert... (_getch() sends those as 0x00 or 0xE0 and a second
// code; here they are one key, which the menu ignores). Keys that only
// modify others (Shift, Ctrl, Alt, the locks) are no key at all.
constexpr int kExtendedKey = 0xE0;
// A character beyond the 8-bit codes, which no menu key is.
constexpr int kWideCharacter = 0xFF;

bool IsModifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

class WindowsConsole : public KeySource {
 public:
  WindowsConsole() : in_(GetStdHandle(STD_INPUT_HANDLE)) {
    DWORD mode;
    // Key events are read as they come, whatever the console's line mode,
    // and the mode is left as it is: Ctrl-C stays the system's.
    is_console_ = GetConsoleMode(in_, &mode) != 0;
    SetUpHandler();
  }

  int ReadKey() override {
    if (repeats_ > 0) {
      --repeats_;
      return last_;
    }
    return is_console_ ? ReadConsoleKey() : ReadByte();
  }

 private:
  int ReadByte() {
    unsigned char byte;
    DWORD n = 0;
    if (!ReadFile(in_, &byte, 1, &n, nullptr) || n != 1) return kEndOfInput;
    return byte;
  }

  int ReadConsoleKey() {
    for (;;) {
      INPUT_RECORD event;
      DWORD n = 0;
      if (!ReadConsoleInputW(in_, &event, 1, &n) || n != 1) {
        return kEndOfInput;
      }
      if (event.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
      if (!key.bKeyDown) continue;
      int code;
      WCHAR c = key.uChar.UnicodeChar;
      if (c != 0) {
        code = c < 0x100 ? c : kWideCharacter;
      } else if (IsModifier(key.wVirtualKeyCode)) {
        continue;
      } else {
        code = kExtendedKey;
      }
      // A key held down comes as one event with a count.
      repeats_ = std::max<int>(key.wRepeatCount, 1) - 1;
      last_ = code;
      return code;
    }
  }

  HANDLE in_;
  bool is_console_ = false;
  int repeats_ = 0;
  int last_ = kEndOfInput;
};

}  // namespace

std::vector<std::string> StartProgram(int, char**) {
  // Text mode would write "\r\n" for "\n" and read "\r\n" as "\n": the
  // console shows a line end either way, and pipes and files get the same
  // bytes as on any other system.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // main()'s own arguments are in the ANSI code page, which cannot hold
  // every folder name; the wide command line can.
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

bool OutputIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void SetUpProcess() { SetUpHandler(); }

KeySource& ConsoleKeys() {
  static WindowsConsole console;
  return console;
}

void RemoveOnInterrupt(const char* path) {
  SetUpHandler();
  EnterCriticalSection(&g_interrupt_lock);
  *g_interrupt_file = path == nullptr ? std::wstring() : Widen(path);
  LeaveCriticalSection(&g_interrupt_lock);
}

void CreateRemovedOnInterrupt(const std::function<std::string()>& create) {
  SetUpHandler();
  EnterCriticalSection(&g_interrupt_lock);
  std::string name = create();
  if (!name.empty()) *g_interrupt_file = Widen(name);
  LeaveCriticalSection(&g_interrupt_lock);
}
