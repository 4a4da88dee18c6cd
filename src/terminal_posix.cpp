// The console on a POSIX system: the terminal's key mode, put back at exit,
// on an ending signal and while the process is suspended.

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "process.h"
#include "terminal.h"

namespace {

// Read by the signal handlers.
termios g_saved_mode;
volatile sig_atomic_t g_key_mode_wanted = 0;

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
  sigfillset(&again.sa_mask);
  sigaction(SIGTSTP, &again, nullptr);
  if (g_key_mode_wanted) EnterKeyMode();
  errno = saved_errno;
}

// Ctrl-Z: the terminal's mode goes back while the process is stopped, and
// comes again when it resumes. Left alone where it was ignored at start.
void HandleSuspend() {
  struct sigaction old = {};
  sigaction(SIGTSTP, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = OnSuspend;
  sigfillset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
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
      RestoreOnEndingSignal(RestoreTerminal);
      g_key_mode_wanted = 1;
      HandleSuspend();
    }
    SetUpProcess();
    if (g_key_mode_wanted) EnterKeyMode();
  }

  void DiscardTypedAhead() override {
    if (!g_key_mode_wanted) return;
    tcflush(STDIN_FILENO, TCIFLUSH);
    pending_ = kEndOfInput;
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

}  // namespace

KeySource& ConsoleKeys() {
  static PosixConsole console;
  return console;
}

bool OutputIsTerminal() { return isatty(STDOUT_FILENO); }
