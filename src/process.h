// The process: its start, how it meets signals from outside and faults, and
// the one file that an interrupt removes. One implementation per platform.

#ifndef STATIONEDIT_PROCESS_H_
#define STATIONEDIT_PROCESS_H_

#include <functional>
#include <string>
#include <vector>

// The command-line arguments after the program's name, in UTF-8 whatever
// the system's own encoding. Called first thing in main(): it also makes the
// standard streams carry bytes as they are, so that "\n" stays one byte on
// every system, unsynchronised with C's stdio, and shows text on a console
// in the console's own characters.
std::vector<std::string> StartProgram(int argc, char** argv);

// Sets up how the process meets signals: a closed standard output and a
// file-size limit become failed writes instead of ending it; a signal that
// ends it from outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT) or a fault
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL) removes the file named by
// RemoveOnInterrupt() and runs the function named by RestoreOnEndingSignal()
// before the process dies of it. Called once, before any conversion; later
// calls do nothing.
void SetUpProcess();

// Names the function that puts the terminal back when a signal ends the
// process. It runs inside a signal handler, so it must be
// async-signal-safe.
void RestoreOnEndingSignal(void (*restore)());

// Names the one file that is removed if a signal ends the process, so that
// an interrupted write leaves no temporary file behind; nullptr names none.
// The name is copied.
void RemoveOnInterrupt(const char* path);

// Runs `create`, which makes a file and returns its name (empty when it made
// none), with the ending signals held off until the file is named for
// RemoveOnInterrupt(), so that no moment exists when an interrupt would leave
// it behind.
void CreateRemovedOnInterrupt(const std::function<std::string()>& create);

// The same for a second file that an interrupt removes beside the first:
// what the history keeps of the file being replaced, until the step's own
// record of it is written. AlsoRemoveOnInterrupt(nullptr) lets it go.
void CreateAlsoRemovedOnInterrupt(const std::function<std::string()>& create);
void AlsoRemoveOnInterrupt(const char* path);

// Runs `step` with the ending signals held off, so that an interrupt ends
// the process before it or after it, never part way: the last moments of a
// replace, where the history's record, the rename and letting go of the
// files an interrupt removes belong together. Returns what `step` returns.
bool HoldingInterrupts(const std::function<bool()>& step);

// Who runs the tool, as the history records it: the user's login name and
// the computer's name, in UTF-8; "?" where the system does not say.
std::string UserName();
std::string ComputerName();

#endif  // STATIONEDIT_PROCESS_H_
