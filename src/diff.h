// `stationedit diff`: what W would change in STATIONS.DB, field by field,
// without writing anything.

#ifndef STATIONEDIT_DIFF_H_
#define STATIONEDIT_DIFF_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sheet.h"

// The lines that tell how the 512 records of `db` (exactly kDatabaseSize
// bytes) differ from those that W would write from `sheet`, station by
// station (each line where W puts it), and how many stations would change.
// Only the first `shown` stations that would change are told.
std::vector<std::string> DiffLines(std::string_view db, const Sheet& sheet,
                                   int& changed, int shown = kRecordCount);

// The command, on the files in the working directory. Returns 0 when W
// would change nothing, 1 when it would change something (or write a
// database that is missing or short), 2 when a file cannot be read or W
// would refuse the sheet, saying why as `check` does.
int DiffCommand(std::ostream& out, const std::string& sheet_file);

#endif  // STATIONEDIT_DIFF_H_
