// The console on Windows: keys from the console's input events.

#include <windows.h>

#include <algorithm>

#include "process.h"
#include "terminal.h"

namespace {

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
    SetUpProcess();
  }

  void DiscardTypedAhead() override {
    if (!is_console_) return;
    FlushConsoleInputBuffer(in_);
    repeats_ = 0;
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

bool OutputIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

KeySource& ConsoleKeys() {
  static WindowsConsole console;
  return console;
}
