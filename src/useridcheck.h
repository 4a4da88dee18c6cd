// The duplicate check: two stations may share a UserId only if they share
// no bed.

#ifndef STATIONEDIT_USERIDCHECK_H_
#define STATIONEDIT_USERIDCHECK_H_

#include <cstdint>
#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "buffercleaner.h"

// Whether two stations with the beds (a1, a2) and (b1, b2) share one, in
// either column.
inline bool ShareABed(char a1, char a2, char b1, char b2) {
  return a1 == b1 || a1 == b2 || a2 == b1 || a2 == b2;
}

// Every pair of stations (i, j), i ascending then j ascending, counted from 0,
// whose UserIds are equal and that have a bed in common. The check compares
// raw bytes as typed: the first four bytes of a UserId and the first byte of
// a bed, NUL where a field is shorter or missing. Stops after `limit` pairs.
std::vector<std::pair<int, int>> DuplicatePairs(const SheetFields& sheet,
                                                size_t limit = SIZE_MAX);

// The report lines of the first duplicate pair, numbered from 1 as lines of
// the sheet, with the key bytes as they are, NUL bytes included; no lines
// when the sheet has no duplicate. The lines end with the one that says the
// program stops.
std::vector<std::string> UserIdCheck(const SheetFields& sheet);

// The same for a sheet still to be read.
std::vector<std::string> FindDuplicateReport(std::istream& sheet);

#endif  // STATIONEDIT_USERIDCHECK_H_
