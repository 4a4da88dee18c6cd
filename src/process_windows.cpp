// The process on Windows: the command line in UTF-8, binary standard
// streams, and the console control handler that removes an interrupted
// run's temporary file.

#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <stdio.h>

#include <cstring>
#include <iostream>
#include <streambuf>

#include "process.h"
#include "text_windows.h"

namespace {

// Guards the name of the file an interrupt removes. The control handler
// runs on a thread of its own; once it has taken this it never lets go,
// so the main thread cannot name a new file while the process ends.
CRITICAL_SECTION g_interrupt_lock;
std::wstring* g_interrupt_file = nullptr;
std::wstring* g_also_file = nullptr;
void (*g_restore)() = nullptr;

// Ctrl-C, Ctrl-Break, closing the console window, logging off and shutting
// down all end the process: the temporary file (and what the history kept
// for the step) goes first, then the process
// ends with the status of a Ctrl-C, as the system's own handler would end
// it. TerminateProcess rather than ExitProcess: the main thread may be
// stopped anywhere, even holding a lock that the run-time library's exit
// would wait for.
BOOL WINAPI OnConsoleEvent(DWORD) {
  EnterCriticalSection(&g_interrupt_lock);
  for (const std::wstring* file : {g_interrupt_file, g_also_file}) {
    if (file != nullptr && !file->empty()) DeleteFileW(file->c_str());
  }
  if (g_restore != nullptr) g_restore();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

void SetUpHandler() {
  static bool done = false;
  if (done) return;
  done = true;
  InitializeCriticalSection(&g_interrupt_lock);
  g_interrupt_file = new std::wstring();
  g_also_file = new std::wstring();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// Standard output or error on a console: the tool's text is UTF-8, which a
// console shows whole only as UTF-16, so it goes out through WriteConsoleW
// (a folder named "Station \u00dc" would show in the console's code page as
// something else). Bytes that are no UTF-8 show as U+FFFD; bytes of the
// files reach a console only escaped.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {
    setp(buffer_, buffer_ + sizeof buffer_);
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Flush(false)) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Flush(true) ? 0 : -1; }

 private:
  // How many of the `size` bytes at `text` end with a whole UTF-8 sequence:
  // a sequence cut by the buffer's end waits for its rest.
  static size_t Whole(const char* text, size_t size) {
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
      const unsigned char byte = static_cast<unsigned char>(text[size - back]);
      if ((byte & 0xC0) == 0x80) continue;  // A continuation byte.
      const size_t length = byte >= 0xF0   ? 4
                            : byte >= 0xE0 ? 3
                            : byte >= 0xC0 ? 2
                                           : 1;
      return length > back ? size - back : size;
    }
    return size;
  }

  bool Flush(bool all) {
    const size_t size = static_cast<size_t>(pptr() - pbase());
    const size_t whole = all ? size : Whole(pbase(), size);
    bool ok = true;
    if (whole > 0) {
      const std::wstring wide = Widen(std::string(pbase(), whole));
      DWORD written = 0;
      ok = WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()),
                         &written, nullptr) != 0;
    }
    std::memmove(buffer_, pbase() + whole, size - whole);
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(size - whole));
    return ok;
  }

  HANDLE console_;
  char buffer_[4096];
};

void WriteToConsoleAsUtf16(std::ostream& stream, DWORD which) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode;
  if (GetConsoleMode(handle, &mode)) {
    stream.rdbuf(new ConsoleBuffer(handle));  // Lives as long as the process.
  }
}

}  // namespace

std::vector<std::string> StartProgram(int, char**) {
  // Text mode would write "\r\n" for "\n" and read "\r\n" as "\n": the
  // console shows a line end either way, and pipes and files get the same
  // bytes as on any other system.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::ios::sync_with_stdio(false);
  WriteToConsoleAsUtf16(std::cout, STD_OUTPUT_HANDLE);
  WriteToConsoleAsUtf16(std::cerr, STD_ERROR_HANDLE);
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

void SetUpProcess() { SetUpHandler(); }

void RestoreOnEndingSignal(void (*restore)()) {
  SetUpHandler();
  EnterCriticalSection(&g_interrupt_lock);
  g_restore = restore;
  LeaveCriticalSection(&g_interrupt_lock);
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

void AlsoRemoveOnInterrupt(const char* path) {
  SetUpHandler();
  EnterCriticalSection(&g_interrupt_lock);
  *g_also_file = path == nullptr ? std::wstring() : Widen(path);
  LeaveCriticalSection(&g_interrupt_lock);
}

void CreateAlsoRemovedOnInterrupt(const std::function<std::string()>& create) {
  SetUpHandler();
  EnterCriticalSection(&g_interrupt_lock);
  std::string name = create();
  if (!name.empty()) *g_also_file = Widen(name);
  LeaveCriticalSection(&g_interrupt_lock);
}

bool HoldingInterrupts(const std::function<bool()>& step) {
  SetUpHandler();
  // The handler waits for the lock, which this thread may take again.
  EnterCriticalSection(&g_interrupt_lock);
  const bool done = step();
  LeaveCriticalSection(&g_interrupt_lock);
  return done;
}

std::string UserName() {
  wchar_t name[256 + 1];
  DWORD size = 256 + 1;
  if (!GetUserNameW(name, &size) || size <= 1) return "?";
  return Narrow(std::wstring(name, size - 1));
}

std::string ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size) || size == 0) return "?";
  return Narrow(std::wstring(name, size));
}
