// `stationedit check`: everything that W would refuse, change or misread in
// a sheet file, in the form compilers use, without writing anything.

#ifndef STATIONEDIT_CHECK_H_
#define STATIONEDIT_CHECK_H_

#include <ostream>
#include <string>
#include <vector>

#include "findings.h"

// Prints the findings and the summary line; returns the exit status of
// check. What W would do is said only of a sheet that could be read
// (`sheet_read`). An "and N more like it" counts as N. The summary names
// the stations that would take another station's values.
int ReportFindings(const std::vector<Finding>& findings, bool sheet_read,
                   const std::string& sheet_file, std::ostream& out);

// The command: reads the sheet file (and STATIONS.DB, where there is one,
// for the stations that would take another's values), prints the part of
// it read where it holds several, its findings and a summary line.
// Returns 0 when W would import it with no message and no change, 1 when
// there are warnings only, 2 when W would refuse it or it cannot be read.
int CheckCommand(std::ostream& out, const std::string& sheet_file);

#endif  // STATIONEDIT_CHECK_H_
