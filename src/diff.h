// `stationedit diff`: what W would change in STATIONS.DB, field by field,
// without writing anything.

#ifndef STATIONEDIT_DIFF_H_
#define STATIONEDIT_DIFF_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "import.h"
#include "mergeimport.h"
#include "sheet.h"

// How many stations diff (and the history's commands) show in full: the
// answer fits on a screen whatever the sheet; a count covers the rest.
inline constexpr int kShownStations = 20;

// A field (from UserId on) of the record as a person reads it: the
// character fields in quotes (a UserId or label without the NUL bytes that
// end it), the others as the sheet shows them.
std::string ShownField(const StationRecord& record, int column);

// The start of diff's lines about station `index`: "line 5 (port 1,
// position 4): ", with `word` and `number` naming its line or row.
std::string StationWhere(std::string_view word, int number, int index);

// diff's lines about one station whose record `old_bytes` becomes
// `new_bytes` (kRecordSize bytes each), each starting with `where`: one per
// field that differs, "FIELD: OLD -> NEW", then one that counts the other
// bytes that differ (its place, number, fixed values), ending in
// `other_end` ("would be reset").
void AppendStationChanges(const std::string& where, const char* old_bytes,
                          const char* new_bytes, std::string_view other_end,
                          std::vector<std::string>& lines);

// "and 12 more stations like them": the line that stands for the stations
// past the first kShownStations of `changed`.
std::string MoreStations(int changed);

// diff's lines of how the database `old_db` becomes `new_db` (kDatabaseSize
// bytes each), each station named by its line of STATIONS.csv: those of
// the first kShownStations stations that change, then MoreStations() where
// more do. `changed` counts them all; `other_end` as above.
std::vector<std::string> DatabaseChanges(std::string_view old_db,
                                         std::string_view new_db,
                                         std::string_view other_end,
                                         int& changed);

// The lines that tell how the 512 records of `db` (exactly kDatabaseSize
// bytes) differ from those that W would write from `sheet`, as `import`
// made them, station by station (each line where W puts it), and how many
// stations would change. Only the first `shown` stations that would change
// are told.
// Where `merged` is given, the records compared are those it would write,
// and a field it keeps from `db` where the sheet says otherwise is marked
// "kept: changed in STATIONS.DB since this sheet was exported".
std::vector<std::string> DiffLines(std::string_view db, const Sheet& sheet,
                                   const Import& import, int& changed,
                                   int shown = kRecordCount,
                                   const MergedImport* merged = nullptr);

// What diff says of how W would change STATIONS.DB, read as `db_read`
// tells (with `db_problem` where it could not be opened) into `db`: that
// W could not replace it, that it is missing, short or unreadable, or its
// changes (those of the first kShownStations stations and the count).
// Returns diff's exit status: 0 nothing would change, 1 something, 2
// trouble.
int DiffChanges(std::ostream& out, const Sheet& sheet, const Import& import,
                const MergedImport& merged, ReadResult db_read,
                FileProblem db_problem, std::string_view db);

// The command, on the files in the working directory: first the part of
// the sheet file read, where it holds several, then the stations that
// would take another's values and the stations in the file that W does
// not read, then the changes. Returns 0 when W
// would change nothing, 1 when it would change something (or write a
// database that is missing or short), 2 when a file cannot be read or W
// would refuse the sheet, saying why as `check` does.
int DiffCommand(std::ostream& out, const std::string& sheet_file);

#endif  // STATIONEDIT_DIFF_H_
