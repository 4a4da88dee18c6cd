// The duplicate check: two stations may share a UserId only if they share
// no bed.

#ifndef STATIONEDIT_USERIDCHECK_H_
#define STATIONEDIT_USERIDCHECK_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "console.h"
#include "sheet.h"
#include "stationrecord.h"

// What the check compares of a station: the four bytes of its UserId and
// its two beds.
struct StationKey {
  char user_id[kUserIdSize];
  char bed1, bed2;
};

// The key of a line as typed: the first four bytes of its UserId field and
// the first byte of each bed field, NUL where a field is shorter or missing.
StationKey TypedKey(const SheetLine& line);

// Whether two stations share a bed, in either column.
inline bool ShareABed(const StationKey& a, const StationKey& b) {
  return a.bed1 == b.bed1 || a.bed1 == b.bed2 || a.bed2 == b.bed1 ||
         a.bed2 == b.bed2;
}

// A bed that two stations share.
inline char SharedBed(const StationKey& a, const StationKey& b) {
  return a.bed1 == b.bed1 || a.bed1 == b.bed2 ? a.bed1 : a.bed2;
}

// The pairs of stations (i, j), i < j, whose UserIds are equal and that have
// a bed in common, in order of i then j: the first `limit` of them. Adds the
// number of all such pairs to `*count` where that is asked for.
std::vector<std::pair<int, int>> DuplicatePairs(
    const std::vector<StationKey>& keys, size_t limit = SIZE_MAX,
    size_t* count = nullptr);

// The stop of W for the first duplicate pair of the sheet, numbered from 1
// as lines of the sheet, with the key bytes as they are, NUL bytes included:
// four lines, the last the one that says the program stops. Done when the
// sheet has no duplicate.
Status UserIdCheck(const Sheet& sheet);

#endif  // STATIONEDIT_USERIDCHECK_H_
