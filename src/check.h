// `stationedit check`: everything that W would refuse, change or misread in
// a sheet file, in the form compilers use, without writing anything.

#ifndef STATIONEDIT_CHECK_H_
#define STATIONEDIT_CHECK_H_

#include <ostream>
#include <string>

// The command: reads the sheet file, prints its findings and a summary line.
// Returns 0 when W would import it with no message and no change, 1 when
// there are warnings only, 2 when W would refuse it or it cannot be read.
int CheckCommand(std::ostream& out, const std::string& sheet_file);

#endif  // STATIONEDIT_CHECK_H_
