// The base of each sheet file: the STATIONS.DB that the sheet matched when
// an export wrote it, or when an import last read it (the records it gave
// then), so that the next import can tell what changed in each since
// (merge.h). Kept in STATIONS.history, one file per sheet file, named
// after it, base-HHHHHHHH (a checksum of the sheet's name):
//   its record: the export or import, when, by whom, the sheet file, and
//   the checksums of the base (where one was taken) and of the base a
//   workbook carries inside (0 where none);
//   then the line "database: 100352" and the base's bytes, a copy of its
//   own (never a link: a program that writes STATIONS.DB in place would
//   change a linked base with it).
// One file, so that record and bytes are always of one base: it appears
// whole (a temporary name, then a rename over the old), but is not synced:
// a base lost to a power cut leaves an import that merges nothing, as for a
// sheet from elsewhere.

#ifndef STATIONEDIT_STORE_SHEETBASE_H_
#define STATIONEDIT_STORE_SHEETBASE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "files.h"
#include "store/historyrecord.h"

// Records `base` (kDatabaseSize bytes) as the base of `sheet_file`, by the
// step `step` ("export STATIONS.xlsx", "import STATIONS.csv"), with the
// checksums of `record` (base, carried). The caller holds the
// working folder's lock. Where the history cannot take it, nothing is
// recorded, and the next import of the sheet merges nothing: a sheet's base
// is never worth a stop of a step that is done. Where `look_first`, and the
// base recorded is these bytes already, from a record of the same
// checksums, nothing is written.
void RecordSheetBase(const std::string& sheet_file, std::string step,
                     std::string_view base, Record record,
                     bool look_first = true);

// Gives the sheet file `kept` (a sheet kept in the history) the base of
// `sheet_file`, where it has one: the kept sheet, imported, is merged as the
// sheet would have been. The caller holds the working folder's lock.
void CopySheetBase(const std::string& sheet_file, const std::string& kept);

// A base as read from the history: its record, and its bytes
// (kDatabaseSize), a view of what was read.
struct BaseFile {
  Record record;
  FileBytes read;
  std::string_view db;
};

// The base of `sheet_file`, where the history has it whole; false where it
// has none.
bool ReadSheetBase(const std::string& sheet_file, BaseFile& base);

// Every database the history keeps whose checksum is `crc`: a sheet's base
// or a version; the first found into `db` and what it is into `what` (a
// base's record, or a version's). False where none is.
bool FindKeptDatabase(uint32_t crc, std::string& db, Record& what);

#endif  // STATIONEDIT_STORE_SHEETBASE_H_
