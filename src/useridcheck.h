// The duplicate check: two stations may share a UserId only if they share
// no bed.

#ifndef STATIONEDIT_USERIDCHECK_H_
#define STATIONEDIT_USERIDCHECK_H_

#include <istream>
#include <string>
#include <vector>

// Reads the UserId and bed fields of the sheet's first 512 lines as raw
// bytes (the first four bytes of a UserId, the first byte of a bed; NUL
// where a field is shorter or missing) and compares every pair of stations.
// Returns the report lines for the first pair (i, j), i ascending then j
// ascending, that has equal UserIds and a bed in common, numbered from 1 as
// lines of the sheet; returns no lines when there is no such pair. The key
// bytes are copied into the report as they are, NUL bytes included.
std::vector<std::string> FindDuplicateReport(std::istream& sheet);

// Reads STATIONS.csv in one piece and checks it. Returns the bytes it
// checked, printing nothing, when they hold no duplicate, so that the import
// converts exactly what was checked. Otherwise prints the report and ends the
// process through the fatal stop; so it does too when the sheet cannot be
// opened.
std::string UserIdCheck();

#endif  // STATIONEDIT_USERIDCHECK_H_
