// How the tool stops when it cannot go on: the error lines, a pause so the
// user can read them, and exit status 1.

#ifndef STATIONEDIT_CONSOLE_H_
#define STATIONEDIT_CONSOLE_H_

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "terminal.h"

// Shows the prompt and waits for one key; returns at once when the key
// input has ended, so a script is never left hanging.
void Pause(KeySource& keys, std::ostream& out);

// Writes each line byte for byte (NUL bytes included) followed by a flushed
// line end, pauses, and ends the process with exit status 1.
[[noreturn]] void FatalStop(const std::vector<std::string>& lines,
                            std::ostream& out, KeySource& keys);

// The same on standard output and the console's keys.
[[noreturn]] void FatalStop(const std::vector<std::string>& lines);

// The three lines of a file that cannot be opened. (The duplicate check's
// open failure stops with only the first two.)
std::vector<std::string> CouldNotFindLines(std::string_view file_name);

// The three lines of a file whose new content could not be written in full.
std::vector<std::string> CouldNotWriteLines(std::string_view file_name);

// The three lines of a database too short to hold every station.
std::vector<std::string> CouldNotReadLines(std::string_view file_name);

// The three lines of a file that another run of the tool is still
// converting.
std::vector<std::string> BusyLines(std::string_view file_name);

inline constexpr std::string_view kVerifyLine =
    "Verify that file is in same directory with program.";
inline constexpr std::string_view kExitingLine =
    "Program exiting to allow user to correct.";

#endif  // STATIONEDIT_CONSOLE_H_
