// An export never overwrites edits that were never imported: the sheet it
// replaces is kept in the history first where it holds any.

#ifndef STATIONEDIT_KEEPSHEET_H_
#define STATIONEDIT_KEEPSHEET_H_

#include <ostream>
#include <string>
#include <string_view>

#include "files.h"
#include "sheet.h"
#include "status.h"

// How many stations W would write otherwise from the sheet `old_sheet`
// than from `new_sheet`, each line where W puts it.
int UnimportedStations(const Sheet& old_sheet, const Sheet& new_sheet);

// Before an export replaces `sheet_file` (prepared in `replacer`) by
// `fresh`, the bytes of the sheet of the database: where the sheet there
// holds stations that differ from those of the new one (edits never
// imported), or cannot be read as a sheet, keeps it in the history and
// says so on `console` in one line, with the command that imports it
// ("The previous STATIONS.xlsx held changes to 3 stations that were never
// imported; it is kept as STATIONS.history/sheet-0004-STATIONS.xlsx:
// stationedit import STATIONS.history/sheet-0004-STATIONS.xlsx imports
// it."). A missing sheet, or one of
// the same stations (the export's own, also sorted or saved by another
// program), is left to be replaced silently. Done then, or when kept; the
// stop when it cannot be kept, and nothing is changed.
Status KeepUnimportedSheet(const FileReplacer& replacer,
                           const std::string& sheet_file,
                           const std::string& fresh, std::ostream& console);

#endif  // STATIONEDIT_KEEPSHEET_H_
