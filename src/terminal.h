// The process's console input: one key at a time, without echo and without
// waiting for Enter, and the terminal's own mode put back on every way out.

#ifndef STATIONEDIT_TERMINAL_H_
#define STATIONEDIT_TERMINAL_H_

#include <functional>
#include <string>
#include <vector>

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

// The command-line arguments after the program's name, in UTF-8 whatever
// the system's own encoding. Called first thing in main(): it also makes the
// standard streams carry bytes as they are, so that "\n" stays one byte on
// every system.
std::vector<std::string> StartProgram(int argc, char** argv);

// Whether standard output is a terminal.
bool OutputIsTerminal();

// Sets up how the process meets signals: a closed standard output and a
// file-size limit become failed writes instead of ending it; an ending
// signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) or a fault (SIGABRT, SIGSEGV,
// ...) removes the file named by RemoveOnInterrupt() and puts the terminal
// back before the process dies of it. Called once, before any conversion.
void SetUpProcess();

// The console of this process. The first call does SetUpProcess() and sets
// up standard input: on a terminal it turns off echo and line buffering,
// keeps the signal keys, and arranges that the terminal's mode is restored
// at exit, on the ending signals, and while suspended by Ctrl-Z; the escape
// sequence of a function or cursor key is one key, ESC. Anything else on
// standard input (a pipe, a file) gives one key per byte.
KeySource& ConsoleKeys();

// Names the one file that is removed if a signal ends the process, so that
// an interrupted write leaves no temporary file behind; nullptr names none.
// The name is copied.
void RemoveOnInterrupt(const char* path);

// Runs `create`, which makes a file and returns its name (empty when it made
// none), with the ending signals held off until the file is named for
// RemoveOnInterrupt(), so that no moment exists when an interrupt would leave
// it behind.
void CreateRemovedOnInterrupt(const std::function<std::string()>& create);

#endif  // STATIONEDIT_TERMINAL_H_
