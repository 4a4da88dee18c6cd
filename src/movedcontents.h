// Moved contents: columns of a sheet sorted without columns 1 and 2, which
// W imports as they stand, so that stations take the values of others.
// Seen column by column: a column whose values tell stations apart
// (UserId, Label1, Label2: a value that only a few stations hold tells
// which they are) and that holds, in many rows, what other stations hold in
// it now.

#ifndef STATIONEDIT_MOVEDCONTENTS_H_
#define STATIONEDIT_MOVEDCONTENTS_H_

#include <string_view>
#include <vector>

#include "import.h"
#include "sheet.h"

// More rows than a technician's edits move on purpose (a few stations
// swapped or moved): fewer moved rows are taken as meant.
inline constexpr int kMovedRowsOfASort = 32;

// A value held by more stations than this tells none of them apart (a
// blank label, a ward's name).
inline constexpr int kFewStations = 4;

// Columns that moved together: where W would put, in station `station`,
// the values that station `from` holds now.
struct MovedColumns {
  std::vector<int> columns;  // Ascending, from kUserIdColumn on.
  // Of `columns`, those whose values tell stations apart.
  std::vector<int> telling;
  struct Row {
    int station, from;
  };
  std::vector<Row> rows;  // In station order.
};

// The groups of columns that `import` of `sheet` would move against
// `current`, the STATIONS.DB it would replace (kDatabaseSize bytes); none
// where the lines could not be placed, or where no column moved in
// kMovedRowsOfASort rows or more. `records`: what W writes, where it is
// other than the import's own records (a merge); empty for those.
std::vector<MovedColumns> FindMovedColumns(const Sheet& sheet,
                                           const Import& import,
                                           std::string_view current,
                                           std::string_view records = {});

#endif  // STATIONEDIT_MOVEDCONTENTS_H_
