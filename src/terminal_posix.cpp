// The console on a POSIX system: the terminal's key mode, the signal
// handlers that put the terminal back, and the file an interrupt removes.

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "terminal.h"

namespace {

// Written only with the handlers' signals kept out of the way (see below),
// read by the handlers.
termios g_saved_mode;
volatile sig_atomic_t g_key_mode_wanted = 0;
char g_interrupt_file[PATH_MAX];
volatile sig_atomic_t g_interrupt_file_set = 0;

void EnterKeyMode() {
  termios mode = g_saved_mode;
  // Only echo and line buffering go: ISIG keeps Ctrl-C working, and output
  // processing stays on so that '\n' still returns the cursor.
  mode.c_lflag &= ~(ECHO | ICANON);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  // TCSANOW rather than TCSAFLUSH: keys typed ahead are kept for the menu.
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

// Async-signal-safe: tcsetattr is.
void RestoreTerminal() {
  if (g_key_mode_wanted) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
}

void RestoreAtExit() {
  RestoreTerminal();
  g_key_mode_wanted = 0;
}

void OnEndingSignal(int sig) {
  RestoreTerminal();
  if (g_interrupt_file_set) unlink(g_interrupt_file);
  // Die of the same signal, so the parent sees what ended us.
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnSuspend(int) {
  int saved_errno = errno;
  RestoreTerminal();
  signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  raise(SIGTSTP);
  // Unblocking delivers it: the process stops here until SIGCONT.
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  struct sigaction again = {};
  again.sa_handler = OnSuspend;
  sigaction(SIGTSTP, &again, nullptr);
  if (g_key_mode_wanted) EnterKeyMode();
  errno = saved_errno;
}

// The signals that end the process from outside, which a handler may meet
// at any moment (SIGABRT too: kill -ABRT, and abort() unblocks it itself),
// and those that a fault raises in the process itself.
constexpr int kOutsideSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

sigset_t OutsideSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kOutsideSignals) sigaddset(&set, sig);
  return set;
}

// Leaves alone a signal that was ignored when we started (nohup, a
// background job of a non-interactive shell).
void Handle(int sig, void (*handler)(int)) {
  struct sigaction old = {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_mask = OutsideSignals();
  sigaction(sig, &action, nullptr);
}

void SetUpSignals() {
  static bool done = false;
  if (done) return;
  done = true;
  // A closed standard output and a file-size limit become failed writes,
  // which the conversions handle, instead of ending the process part way.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  for (int sig : kOutsideSignals) Handle(sig, OnEndingSignal);
  for (int sig : kFaultSignals) Handle(sig, OnEndingSignal);
}

// On a terminal a function or cursor key sends an escape sequence: ESC, '['
// or 'O', parameter bytes and a final byte, all at once. Its letters are no
// menu keys: the bytes that arrive together are read as one key, ESC.
constexpr int kEscape = 0x1b;
constexpr int kSequenceGapMs = 30;

// The next byte, if one arrives within the gap of an escape sequence.
int ByteSoon() {
  pollfd in = {STDIN_FILENO, POLLIN, 0};
  if (poll(&in, 1, kSequenceGapMs) <= 0) return kEndOfInput;
  unsigned char byte;
  return read(STDIN_FILENO, &byte, 1) == 1 ? byte : kEndOfInput;
}

class PosixConsole : public KeySource {
 public:
  PosixConsole() {
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_saved_mode) == 0) {
      // The restore is registered before anything is changed.
      std::atexit(RestoreAtExit);
      g_key_mode_wanted = 1;
      Handle(SIGTSTP, OnSuspend);
    }
    SetUpSignals();
    if (g_key_mode_wanted) EnterKeyMode();
  }

  int ReadKey() override {
    int key = pending_;
    pending_ = kEndOfInput;
    if (key == kEndOfInput) key = ReadByte();
    if (key == kEscape && g_key_mode_wanted && pending_ == kEndOfInput) {
      SkipEscapeSequence();
    }
    return key;
  }

 private:
  static int ReadByte() {
    unsigned char key;
    for (;;) {
      ssize_t n = read(STDIN_FILENO, &key, 1);
      if (n == 1) return key;
      if (n < 0 && errno == EINTR) continue;
      return kEndOfInput;
    }
  }

  // After an ESC: takes the rest of a sequence that came with it. A byte
  // that starts none is kept as the next key.
  void SkipEscapeSequence() {
    int next = ByteSoon();
    if (next == 'O') {
      ByteSoon();  // The final byte.
    } else if (next == '[') {
      int c;
      do {
        c = ByteSoon();  // Parameter and intermediate bytes, then the final.
      } while (c >= 0x20 && c <= 0x3f);
    } else {
      pending_ = next;
    }
  }

  int pending_ = kEndOfInput;
};

// Keeps the ending signals from running their handler while the name is
// half written.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t ending = OutsideSignals();
    sigprocmask(SIG_BLOCK, &ending, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

}  // namespace

KeySource& ConsoleKeys() {
  static PosixConsole console;
  return console;
}

std::vector<std::string> StartProgram(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void SetUpProcess() { SetUpSignals(); }

bool OutputIsTerminal() { return isatty(STDOUT_FILENO); }

void RemoveOnInterrupt(const char* path) {
  SignalsHeld held;
  g_interrupt_file_set = 0;
  if (path == nullptr || strlen(path) >= sizeof g_interrupt_file) return;
  strcpy(g_interrupt_file, path);
  g_interrupt_file_set = 1;
}

void CreateRemovedOnInterrupt(const std::function<std::string()>& create) {
  SignalsHeld held;
  std::string name = create();
  if (!name.empty()) RemoveOnInterrupt(name.c_str());
}
