// The merge of a sheet into a STATIONS.DB that changed since the sheet's
// base (the database it was exported from, or last imported into): each
// field is taken by three-way merge, so that an old sheet never reverts
// newer work without a word.
//
//   changed only in the sheet           the sheet's value
//   changed only in STATIONS.DB         the database's value is kept
//   changed in both, to the same value  that value
//   changed in both, otherwise          a conflict: W refuses the sheet
//
// A field of the sheet is changed where W would store otherwise of it
// than of the export of the base (so a UserId whose zeros a spreadsheet
// program dropped, or a status byte the export could only show as its
// error token, is no change); a field of the database where its bytes
// differ from the base's. The bytes no column shows (the place, the fixed
// values) are the database's.

#ifndef STATIONEDIT_MERGE_H_
#define STATIONEDIT_MERGE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import.h"

// A field that the sheet and STATIONS.DB both changed since the base, each
// otherwise.
struct MergeConflict {
  int station;
  int column;  // From kUserIdColumn to kLetterColumn.
};

struct Merge {
  std::string db;  // The merged records, kDatabaseSize bytes.
  // By station, a bit per column: the fields kept from STATIONS.DB, which
  // changed there since the base and not in the sheet.
  std::vector<uint16_t> kept;
  int kept_stations = 0;   // Stations STATIONS.DB changed since the base.
  int sheet_stations = 0;  // Stations that take a field from the sheet.
  std::vector<MergeConflict> conflicts;  // In station, then column order.
};

// The records W writes from the export of `base` (kDatabaseSize bytes) as
// the sheet file `sheet_file`, in its format: what the sheet held before it
// was edited, as W reads it.
std::string BaseAsRead(const std::string& sheet_file, std::string_view base);

// The merge of the records `import` made of a sheet with `current`, the
// STATIONS.DB it would replace, against the sheet's base (`base`, and
// `base_as_read` from BaseAsRead(); kDatabaseSize bytes each).
Merge MergeSheet(const Import& import, std::string_view base,
                 std::string_view base_as_read, std::string_view current);

#endif  // STATIONEDIT_MERGE_H_
