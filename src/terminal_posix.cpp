// The console on a POSIX system: the terminal's key mode, the signal
// handlers that put the terminal back, and the file an interrupt removes.

#include <errno.h>
#include <limits.h>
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

// Leaves alone a signal that was ignored when we started (nohup, a
// background job of a non-interactive shell).
void Handle(int sig, void (*handler)(int)) {
  struct sigaction old = {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaction(sig, &action, nullptr);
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
    Handle(SIGINT, OnEndingSignal);
    Handle(SIGTERM, OnEndingSignal);
    Handle(SIGHUP, OnEndingSignal);
    if (g_key_mode_wanted) EnterKeyMode();
  }

  int ReadKey() override {
    unsigned char key;
    for (;;) {
      ssize_t n = read(STDIN_FILENO, &key, 1);
      if (n == 1) return key;
      if (n < 0 && errno == EINTR) continue;
      return kEndOfInput;
    }
  }
};

// Keeps the ending signals from running their handler while the name is
// half written.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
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

void RemoveOnInterrupt(const char* path) {
  SignalsHeld held;
  g_interrupt_file_set = 0;
  if (path == nullptr || strlen(path) >= sizeof g_interrupt_file) return;
  strcpy(g_interrupt_file, path);
  g_interrupt_file_set = 1;
}
