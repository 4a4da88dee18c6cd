// The command line: no arguments opens the menu; the commands check, diff,
// export and import act at once, for scripts and for a look before W, and
// history, undo and restore look at and go back through the history.

#ifndef STATIONEDIT_COMMANDS_H_
#define STATIONEDIT_COMMANDS_H_

#include <string>
#include <vector>

// Runs what the arguments (without the program's name) ask for and returns
// the exit status: the menu's, a command's, 0 after --help or --version, 2
// for a usage error, told on standard error.
int RunCommandLine(const std::vector<std::string>& arguments);

#endif  // STATIONEDIT_COMMANDS_H_
