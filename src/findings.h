// What W would refuse, change or misread in a sheet, as findings in the
// form compilers use: the ground that `check` reports and `diff` stands on.

#ifndef STATIONEDIT_FINDINGS_H_
#define STATIONEDIT_FINDINGS_H_

#include <string>
#include <string_view>
#include <vector>

#include "fileproblem.h"
#include "sheet.h"

struct Finding {
  int line;    // Of the sheet, counted from 1; 0 for the whole file.
  bool error;  // W refuses the sheet; otherwise a warning.
  std::string text;
  std::string file = kSheetFile;  // The file it concerns.
  std::string kind = "";          // Findings of one kind are summed up.
  int hidden = 0;  // For "and N more like it": N, counted in the summary.
};

// Every finding of the sheet, in line order. Errors: what W refuses (a
// file that is no sheet of stations, as its reader says, lines out of their
// places, duplicates as typed or as W would store them, a sheet too short).
// Warnings: what the sheet's reader has to say of its fields, and every other
// change W makes to what was typed: each field that W replaces by a default
// (by the import's own rules), fields that W cuts or reads only up to a NUL
// byte, letters that are not A to P, a sheet of 511 lines, lines after the
// 512th. Where `db` is the database of kDatabaseSize bytes that the sheet
// would replace, a station that would take the values another station holds
// there, not its own, is a warning of kind "moved".
// Past 20 findings of one kind, the rest are one "and N more like it".
std::vector<Finding> SheetFindings(const Sheet& sheet,
                                   std::string_view db = {});

// A finding as a `FILE:LINE: error: TEXT` line; one of line 0, which
// concerns the whole file, as `FILE: error: TEXT`.
std::string FindingLine(const Finding& finding);

// A file of the installation that cannot be opened (missing, or for the
// reason `problem`), or read in full.
Finding CannotOpenFinding(std::string_view file_name, FileProblem problem);
Finding CannotReadFinding(std::string_view file_name);

#endif  // STATIONEDIT_FINDINGS_H_
