// The duplicate check: two stations may share a UserId only if they share
// no bed, as typed and as W stores them.

#ifndef STATIONEDIT_USERIDCHECK_H_
#define STATIONEDIT_USERIDCHECK_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "placement.h"
#include "sheet.h"
#include "stationrecord.h"
#include "status.h"

// What the check compares of a station: the four bytes of its UserId and
// its two beds.
struct StationKey {
  char user_id[kUserIdSize];
  char bed1, bed2;
};

// The key of a line as typed: the first four bytes of its UserId field and
// the first byte of each bed field, NUL where a field is shorter or missing.
StationKey TypedKey(const SheetLine& line);

// The key of the record that W writes.
StationKey WrittenKey(const StationRecord& record);

// Whether two stations share a bed, in either column.
inline bool ShareABed(const StationKey& a, const StationKey& b) {
  return a.bed1 == b.bed1 || a.bed1 == b.bed2 || a.bed2 == b.bed1 ||
         a.bed2 == b.bed2;
}

// Whether two stations are a duplicate: the same UserId and a bed in common.
inline bool AreDuplicates(const StationKey& a, const StationKey& b) {
  return std::memcmp(a.user_id, b.user_id, kUserIdSize) == 0 && ShareABed(a, b);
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

// The stop of W for a sheet it refuses: one whose lines cannot be placed
// (RefusedPlace()), or the first pair of lines (by first line, then second)
// that share a UserId and a bed as typed, or as W would store them (padded,
// cut or defaulted). `typed` and `written` are the keys of the lines, by
// line, as typed and as W stores them. A duplicate is told by the numbers
// of its lines as the sheet's file shows them, with the key bytes as typed,
// NUL bytes included: four lines, the last the one that says the program
// stops. Done when W may import the sheet.
Status UserIdCheck(const Sheet& sheet, const Placement& placement,
                   const std::vector<StationKey>& typed,
                   const std::vector<StationKey>& written);

#endif  // STATIONEDIT_USERIDCHECK_H_
