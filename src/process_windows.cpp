// The process on Windows: the command line in UTF-8, binary standard
// streams, and the console control handler that removes an interrupted
// run's temporary file.

#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <stdio.h>

#include "process.h"
#include "text_windows.h"

namespace {

// Guards the name of the file an interrupt removes. The control handler
// runs on a thread of its own; once it has taken this it never lets go,
// so the main thread cannot name a new file while the process ends.
CRITICAL_SECTION g_interrupt_lock;
std::wstring* g_interrupt_file = nullptr;
void (*g_restore)() = nullptr;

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
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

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
