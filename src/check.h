// `stationedit check`: everything that W would refuse, change or misread in
// STATIONS.csv, in the form compilers use, without writing anything.

#ifndef STATIONEDIT_CHECK_H_
#define STATIONEDIT_CHECK_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "buffercleaner.h"

struct Finding {
  int line;    // Of the sheet, counted from 1; 0 for the whole file.
  bool error;  // W refuses the sheet; otherwise a warning.
  std::string text;
};

// Every finding of the sheet, in line order. Errors: the duplicates that W's
// check refuses, a sheet too short for it. Warnings: each field that W
// replaces by a default (by the import's own rules), duplicates that only
// W's padding, cutting or defaults make, a line whose port and position are
// another place's, fields that W cuts, extra fields, letters that are not
// A to P, a sheet of 511 lines, lines after the 512th.
std::vector<Finding> SheetFindings(const SheetFields& sheet);

// A finding as a `STATIONS.csv:LINE: error: TEXT` line; one of line 0, which
// concerns the whole file, as `STATIONS.csv: error: TEXT`.
std::string FindingLine(const Finding& finding);

// The sheet cannot be opened.
extern const Finding kMissingSheet;

// `bytes` in double quotes, with a quote, a backslash and every byte that is
// not printable ASCII escaped (\", \\, \xHH).
std::string Quoted(std::string_view bytes);

// The command: reads STATIONS.csv, prints its findings and a summary line.
// Returns 0 when W would import it with no message and no change, 1 when
// there are warnings only, 2 when W would refuse it or it cannot be read.
int CheckCommand(std::ostream& out);

#endif  // STATIONEDIT_CHECK_H_
