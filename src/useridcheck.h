// The duplicate check: every line must name its own station (or every line
// another one, each once), and two stations may share a UserId only if they
// share no bed.

#ifndef STATIONEDIT_USERIDCHECK_H_
#define STATIONEDIT_USERIDCHECK_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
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

// The key of the record that W writes.
StationKey WrittenKey(const StationRecord& record);

// Where the lines of a sheet go. Columns 1 and 2 name a line's station
// (port 1 to 8 and position 0 to 63, in decimal as R writes them). When
// each line's are empty or its own, every line goes to its own place; when
// every line names a station and each station is named once (a sorted
// sheet), each line goes to the station it names; otherwise the sheet is
// refused at the first line that is not in its place.
struct Placement {
  // The line (from 0) that goes to each station; each line's own place
  // where the sheet is refused.
  int line_of[kRecordCount];
  int refused_line = -1;  // -1 when every line has its station.
};
Placement PlaceLines(const Sheet& sheet);

// Whether columns 1 and 2 of `line` are empty or name station `index`.
bool InOwnPlace(const SheetLine& line, int index);

// The number of a column 1 or 2 text, up to its first NUL, as R writes it:
// decimal, without sign, space or leading zero; -1 for any other text.
int ShownNumber(std::string_view text);

// The stop of W for a sheet whose lines cannot be placed.
Status RefusedPlace(const Sheet& sheet, int line);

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

// The keys of the lines as typed, and of the records that W writes of them
// where they are placed, by line.
void LineKeys(const Sheet& sheet, const Placement& placement,
              std::vector<StationKey>& typed, std::vector<StationKey>& written);

// The stop of W for a sheet it refuses: one whose lines cannot be placed,
// or the first pair of lines (by first line, then second) that share a
// UserId and a bed as typed, or as W would store them (padded, cut or
// defaulted). A duplicate is told numbered from 1 as lines of the sheet,
// with the key bytes as typed, NUL bytes included: four lines, the last the
// one that says the program stops. Done when W may import the sheet.
Status UserIdCheck(const Sheet& sheet, const Placement& placement);

// The same with the lines placed by PlaceLines().
Status UserIdCheck(const Sheet& sheet);

#endif  // STATIONEDIT_USERIDCHECK_H_
