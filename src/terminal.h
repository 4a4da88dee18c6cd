// The console's keys: one at a time, without echo and without waiting for
// Enter, and the terminal's own mode put back on every way out. One
// implementation per platform.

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
  // Lets go of the keys typed so far and not yet read, where they come from
  // a terminal or console; keys from a pipe or a file are kept.
  virtual void DiscardTypedAhead() {}
};

// Whether standard output is a terminal.
bool OutputIsTerminal();

// The console of this process. The first call does SetUpProcess() and sets
// up standard input: on a terminal it turns off echo and line buffering,
// keeps the signal keys, and arranges that the terminal's mode is restored
// at exit, on the ending signals, and while suspended by Ctrl-Z; the escape
// sequence of a function or cursor key is one key, ESC. Anything else on
// standard input (a pipe, a file) gives one key per byte.
KeySource& ConsoleKeys();

#endif  // STATIONEDIT_TERMINAL_H_
