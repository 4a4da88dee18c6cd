// How the tool shows a stop: the error lines, safe for a terminal, and
// the fatal stop's pause so the user can read them before exit status 1.

#ifndef STATIONEDIT_CONSOLE_H_
#define STATIONEDIT_CONSOLE_H_

#include <ostream>
#include <string>
#include <string_view>

#include "status.h"
#include "terminal.h"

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

#endif  // STATIONEDIT_CONSOLE_H_
