// `stationedit history`: the versions of STATIONS.DB that the history keeps,
// and what any one step changed.

#ifndef STATIONEDIT_HISTORYCOMMAND_H_
#define STATIONEDIT_HISTORYCOMMAND_H_

#include <ostream>
#include <string>

#include "history.h"

// One version as the list shows it: "   7  2025-01-14 10:22:33  anna@PC7
// import STATIONS.xlsx  3 stations changed", and "  damaged: ..." at its
// end when it may not be restored.
std::string VersionLine(const Version& version);

// The list, newest first, one line per version. Returns 0, or 2 when the
// history cannot be read.
int HistoryCommand(std::ostream& out);

// What step `number` changed, field by field, in diff's lines, from the
// database it replaced to the one after it (the next version, or
// STATIONS.DB when it is the last step). Returns 0, or 2 when either
// cannot be read or is damaged.
int StepCommand(std::ostream& out, int number);

// The version numbered by `text`, from the versions the history holds
// now; 0 when `text` is no number or names none of them.
int VersionNumber(const std::string& text);

#endif  // STATIONEDIT_HISTORYCOMMAND_H_
