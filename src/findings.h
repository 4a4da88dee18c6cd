// What W would refuse, change or misread in a sheet, as findings in the
// form compilers use: the ground that `check` reports and `diff` stands on.

#ifndef STATIONEDIT_FINDINGS_H_
#define STATIONEDIT_FINDINGS_H_

#include <string>
#include <string_view>
#include <vector>

#include "sheet.h"

struct Finding {
  int line;    // Of the sheet, counted from 1; 0 for the whole file.
  bool error;  // W refuses the sheet; otherwise a warning.
  std::string text;
  std::string file = kSheetFile;  // The file it concerns.
};

// Every finding of the sheet, in line order. Errors: the duplicates that W's
// check refuses, a sheet too short for it. Warnings: each field that W
// replaces by a default (by the import's own rules), duplicates that only
// W's padding, cutting or defaults make, a line whose port and position are
// another place's, fields that W cuts, extra fields, letters that are not
// A to P, a sheet of 511 lines, lines after the 512th.
std::vector<Finding> SheetFindings(const Sheet& sheet);

// A finding as a `FILE:LINE: error: TEXT` line; one of line 0, which
// concerns the whole file, as `FILE: error: TEXT`.
std::string FindingLine(const Finding& finding);

// A file of the installation that cannot be opened, or read in full.
Finding CannotOpen(std::string_view file_name);
Finding CannotRead(std::string_view file_name);

#endif  // STATIONEDIT_FINDINGS_H_
