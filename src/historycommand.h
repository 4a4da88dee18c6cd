// `stationedit history`: the versions of STATIONS.DB that the history keeps,
// the sheets it keeps, and what any one step changed.

#ifndef STATIONEDIT_HISTORYCOMMAND_H_
#define STATIONEDIT_HISTORYCOMMAND_H_

#include <ostream>
#include <string>

#include "history.h"

// One version as the list shows it: "   7  2025-01-14 10:22:33  anna@PC7
// import STATIONS.xlsx  3 stations changed", and "  damaged: ..." at its
// end when it may not be restored.
std::string VersionLine(const Version& version);

// One kept sheet as the list shows it: "   4  2025-01-14 10:30:00
// anna@PC7  STATIONS.history/sheet-0004-STATIONS.xlsx  3 stations never
// imported"; where `imported_by`, the step that imported it since:
// "... imported by step 7".
std::string KeptSheetText(const KeptSheet& sheet, int imported_by = 0);

// The list, newest first, one line per version, then the kept sheets.
// Reads the records, not the kept databases. Returns 0, or 2 when the
// history cannot be read.
int HistoryCommand(std::ostream& out);

// What step `number` changed, field by field, in diff's lines, from the
// database it replaced to the one after it (the next version, or
// STATIONS.DB when it is the last step). Reads the records of the two
// versions and their databases only. Returns 0, or 2 when there is no such
// version, or either database cannot be read or is damaged.
int StepCommand(std::ostream& out, int number);

// The version number that `text` is: 1 to the last number the history
// gives; 0 when it is none.
int VersionNumber(const std::string& text);

#endif  // STATIONEDIT_HISTORYCOMMAND_H_
