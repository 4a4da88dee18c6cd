// The import of a sheet against the STATIONS.DB it would replace: the
// sheet's base found in the history (store/sheetbase.h), and, where
// STATIONS.DB changed since, each field merged (merge.h), with what W,
// check and diff say of it. An old sheet never reverts newer work without
// a word: what it did not change is kept, and what both changed otherwise
// is a conflict that stops W, unless the sheet is imported as it stands.

#ifndef STATIONEDIT_MERGEIMPORT_H_
#define STATIONEDIT_MERGEIMPORT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "findings.h"
#include "history.h"
#include "import.h"
#include "merge.h"
#include "sheet.h"
#include "status.h"

// What the history knows of a sheet's base.
struct SheetBase {
  enum Kind {
    kNone,       // No export or import of the sheet is known here.
    kCurrent,    // The base is STATIONS.DB as it is: nothing to merge.
    kOlder,      // STATIONS.DB changed since the base.
    kElsewhere,  // A workbook that carries a base no database here is.
  };
  Kind kind = kNone;
  // What recorded it: "export STATIONS.xlsx", when, by whom.
  Record record;
  std::string db;  // kOlder: the base's bytes.
  // kOlder: STATIONS.DB is what the import that recorded the base wrote
  // when it merged: the sheet is in step with it, and only what that
  // import kept is told.
  bool in_step = false;
  // kOlder: the history's steps since the sheet was last in step with
  // STATIONS.DB, oldest first; none where it was changed outside
  // stationedit.
  std::vector<Version> steps;
};

// The base of `sheet`, against `current` (STATIONS.DB now, kDatabaseSize
// bytes; "" where there is none whole). A workbook's own carried base
// counts before the record of its file's name, unless that record was made
// of a workbook of the same carried base (an import of it, later).
SheetBase FindBase(const Sheet& sheet, std::string_view current);

struct MergedImport {
  SheetBase base;
  // The sheet gives STATIONS.DB as it stands: no base was looked for.
  bool unchanged = false;
  bool merged = false;  // The fields were merged: `merge` holds them.
  Merge merge;
  // What is said of it: the merge (a warning), its conflicts (errors), a
  // sheet of no base known here that would change most stations, a
  // workbook from elsewhere (warnings).
  std::vector<Finding> findings;
  // W's stop: the conflicts; done where W may write.
  Status stop = Status::Done();

  // What W writes: the merged records, or the sheet's own.
  const std::string& db(const Import& import) const {
    return merged ? merge.db : import.db;
  }
};

// The import of `sheet` (as `import` made it) against `current` (as
// FindBase() takes it). `as_is` imports the sheet as it stands: no merge,
// and nothing said of the base.
MergedImport MergeImport(const Sheet& sheet, const Import& import,
                         std::string_view current, bool as_is);

// What diff says of a field that the merge keeps from STATIONS.DB: "kept:
// changed in STATIONS.DB since this sheet was exported".
std::string KeptText(const MergedImport& merged);

// Every finding of the import of `sheet` against `current`: the sheet's
// own (SheetFindings()) and the merge's, in line order.
std::vector<Finding> AllFindings(const Sheet& sheet, const Import& import,
                                 const MergedImport& merged,
                                 std::string_view current);

// After W wrote STATIONS.DB from `sheet`, under the working folder's lock:
// its base is now the records it gave (`import`), whatever was merged
// into STATIONS.DB beside them, so that its next import changes only what
// is edited after this one. `merged` as MergeImport() gave it: where the
// sheet changed nothing and its base recorded is that database already,
// nothing is written. `written_crc`: the checksum of what W wrote, where
// it was taken already.
void RecordImportBase(const Sheet& sheet, const Import& import,
                      const MergedImport& merged,
                      std::optional<uint32_t> written_crc);

#endif  // STATIONEDIT_MERGEIMPORT_H_
