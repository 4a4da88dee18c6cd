// What W would refuse, change or misread in a sheet, as findings in the
// form compilers use: the ground that `check` reports and `diff` stands on.

#ifndef STATIONEDIT_FINDINGS_H_
#define STATIONEDIT_FINDINGS_H_

#include <string>
#include <string_view>
#include <vector>

#include "fileproblem.h"
#include "import.h"
#include "sheet.h"

struct Finding {
  int line;    // Of the sheet, counted from 1; 0 for the whole file.
  bool error;  // W refuses the sheet; otherwise a warning.
  std::string text;
  std::string file = kSheetFile;  // The file it concerns.
  std::string kind = "";          // Findings of one kind are summed up.
  int hidden = 0;  // For "and N more like it": N, counted in the summary.
  // Whether W's own field message tells it (a field replaced by its
  // default), where W prints its field messages.
  bool field_message = false;
  // Of a finding of moved contents: the stations it adds to those that
  // would take another's values.
  int moved = 0;
  // Of a finding that is a kind of its own: its line among those of
  // FindingKindLines().
  std::string summary = "";
};

// Every finding of the sheet, in line order, of what `import` made of it.
// Errors: what W refuses (a file that is no sheet of stations, as its
// reader says, a line it would misread, lines out of their places,
// duplicates as typed or as W would store them, a sheet too short,
// another worksheet of other stations). Warnings: what the sheet's reader
// has to say of its fields, and every other change W makes to what was
// typed: each field that W replaces by a default, fields that W cuts or
// reads only up to a NUL byte, letters that are not A to P, a sheet of
// 511 lines, lines after the 512th. Where `current` is the database of
// kDatabaseSize bytes that the sheet would replace, columns sorted without
// columns 1 and 2 (movedcontents.h) are warnings of kind "moved", one per
// group of columns that moved together, looked for in `written` (what W
// writes, where a merge makes it other than the import's records).
// Past 20 findings of one kind, the rest are one "and N more like it".
std::vector<Finding> SheetFindings(const Sheet& sheet, const Import& import,
                                   std::string_view current = {},
                                   std::string_view written = {});

// The findings of a sheet that is imported only to be judged.
std::vector<Finding> SheetFindings(const Sheet& sheet,
                                   std::string_view current = {});

// How many of check's warnings W tells before it writes; check lists them
// all.
inline constexpr int kToldWarnings = 20;

// The lines with which W tells, before it writes, the warnings that check
// gives of `sheet`, in the words of its file ("WARNING STATIONS.csv line 7:
// ..."): at most kToldWarnings of them, then how many more. Where W prints
// its field messages (a CSV sheet), what they tell, a field replaced by its
// default, is left to them. Moved contents end in the way back.
std::vector<std::string> ImportWarningLines(
    const Sheet& sheet, const std::vector<Finding>& findings);

// One line per kind of finding, with its count, each a few words for a
// person about to decide: "448 rows hold another station's Label1: columns
// sorted without A and B?".
std::vector<std::string> FindingKindLines(const std::vector<Finding>& findings);

// A finding as a `FILE:LINE: error: TEXT` line; one of line 0, which
// concerns the whole file, as `FILE: error: TEXT`.
std::string FindingLine(const Finding& finding);

// A file of the installation that cannot be opened (missing, or for the
// reason `problem`), or read in full.
Finding CannotOpenFinding(std::string_view file_name, FileProblem problem);
Finding CannotReadFinding(std::string_view file_name);

#endif  // STATIONEDIT_FINDINGS_H_
