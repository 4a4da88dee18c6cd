// How the tool stops when it cannot go on: the error lines, a pause so the
// user can read them, and exit status 1.

#ifndef STATIONEDIT_CONSOLE_H_
#define STATIONEDIT_CONSOLE_H_

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files.h"
#include "terminal.h"

// How a conversion ends: done, or stopped with the lines that say why.
class Status {
 public:
  static Status Done() { return Status({}); }
  // `lines` must not be empty.
  static Status Stop(std::vector<std::string> lines) {
    return Status(std::move(lines));
  }

  bool done() const { return lines_.empty(); }
  // A stop's lines, each to be written byte for byte (a line may hold NUL
  // bytes); none when done.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  explicit Status(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  std::vector<std::string> lines_;
};

// `text` safe to show on a terminal: a control byte, DEL, and a C1 control
// (0x80 to 0x9F, alone or as UTF-8) become \xHH, so that bytes from a file
// or the command line can never move the cursor, clear the screen or hide
// what follows. Other UTF-8 text stays as it is.
std::string ForTerminal(std::string_view text);

// Writes a stop's lines, each followed by a flushed line end: byte for byte
// (NUL bytes included), or ForTerminal() where `out` is a terminal.
void WriteStop(const Status& stop, std::ostream& out, bool on_terminal);

// Shows the prompt and waits for one key pressed after it: keys typed
// before are let go first. Returns at once when the key input has ended,
// so a script is never left hanging.
void Pause(KeySource& keys, std::ostream& out);

// Writes the stop's lines, pauses, and ends the process with exit status 1.
[[noreturn]] void FatalStop(const Status& stop, std::ostream& out,
                            KeySource& keys, bool on_terminal = false);

// The same on standard output and the console's keys, shown for a terminal
// where standard output is one.
[[noreturn]] void FatalStop(const Status& stop);

// A file that cannot be opened: three lines.
Status CouldNotFind(std::string_view file_name);

// The duplicate check's own stop for a sheet it cannot open: the first two
// of those lines only.
Status SheetNotFoundForCheck(std::string_view file_name);

// The line that names why a file that is there cannot be read (`writing`
// false) or replaced, in plain words, and what to do: "STATIONS.csv is a
// folder, not a file: move it away, then try again."
std::string CauseLine(std::string_view file_name, FileProblem problem,
                      bool writing);

// A file that cannot be opened for reading: the three lines of a missing
// file where it is missing; otherwise "could not read", the cause line and
// the line that says the program stops.
Status CannotRead(std::string_view file_name, FileProblem problem);

// The same for a file that cannot be replaced: "could not write".
Status CannotReplace(std::string_view file_name, FileProblem problem);

// A file whose new content could not be written in full.
Status CouldNotWrite(std::string_view file_name);

// A file that could not be read in full: too short, or a read failed.
Status CouldNotRead(std::string_view file_name);

// A file that another run of the tool is still converting.
Status Busy(std::string_view file_name);

// A workbook that is no sheet of stations, and why.
Status NotASheet(std::string_view file_name, std::string_view why);

inline constexpr std::string_view kVerifyLine =
    "Verify that file is in same directory with program.";
inline constexpr std::string_view kExitingLine =
    "Program exiting to allow user to correct.";

#endif  // STATIONEDIT_CONSOLE_H_
