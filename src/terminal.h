// The process's console input: one key at a time, without echo and without
// waiting for Enter, and the terminal's own mode put back on every way out.

#ifndef STATIONEDIT_TERMINAL_H_
#define STATIONEDIT_TERMINAL_H_

// What ReadKey returns once the key input has ended.
inline constexpr int kEndOfInput = -1;

// A source of key presses: the console, or a fake in tests.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key and returns its character code (0 to 255); a key
  // that sends several codes gives them to consecutive calls. Returns
  // kEndOfInput when no more keys can come.
  virtual int ReadKey() = 0;
};

// The console of this process. The first call sets up standard input: on a
// terminal it turns off echo and line buffering, keeps the signal keys, and
// arranges that the terminal's mode is restored at exit, on SIGINT, SIGTERM
// and SIGHUP, and while suspended by Ctrl-Z. Anything else on standard input
// (a pipe, a file) gives one key per byte.
KeySource& ConsoleKeys();

// Names the one file that is removed if a signal ends the process, so that
// an interrupted write leaves no temporary file behind; nullptr names none.
// The name is copied.
void RemoveOnInterrupt(const char* path);

#endif  // STATIONEDIT_TERMINAL_H_
