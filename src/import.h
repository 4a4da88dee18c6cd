// The one import: a sheet in; the 512 records that W writes of it, each
// field that takes a default, and whether W refuses the sheet out, in one
// pass of the field rules. W, import, check, diff, the export's keeping of
// a sheet and the history's counts all take their answer from here, so
// what one command says of a sheet is what the others do with it.

#ifndef STATIONEDIT_IMPORT_H_
#define STATIONEDIT_IMPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "fieldrules.h"
#include "placement.h"
#include "sheet.h"
#include "status.h"
#include "useridcheck.h"

// A field that W replaces by its default: what its message tells.
struct DefaultedValue {
  int index;  // The record, from 0.
  DefaultedField field;
  std::string_view typed;   // The field's text, which the sheet holds.
  std::string replacement;  // As the sheet would show it: "8100", "1".
};

struct Import {
  Placement placement;
  // The kDatabaseSize bytes of the records W writes: each station made of
  // the line placed there (each line in its own place where the lines
  // cannot be placed).
  std::string db;
  // Every field that takes a default, in record order, then column order.
  std::vector<DefaultedValue> defaulted;
  // By station: whether W reads each field of its line as typed, whole
  // (ImportRecord()'s `as_typed`, and no field cut at kMaxFieldLength), so
  // that there is nothing to say of its fields but their defaults.
  std::vector<bool> as_typed;
  // The keys of the duplicate check, by line: as typed, and as W stores
  // them.
  std::vector<StationKey> typed, written;
  // Why W refuses the sheet (a file that is no sheet of stations, a line it
  // would misread, lines out of their places, a duplicate, another
  // worksheet of other stations); done when W may write `db`.
  Status stop = Status::Done();
  // Of a workbook with other worksheets that hold stations: how many of
  // the stations each holds it gives otherwise than the sheet read (0 for
  // a copy that was not edited, or one that cannot be read as a sheet), in
  // the order of `Sheet::others`.
  std::vector<int> others_differ;
};

Import ImportSheet(const Sheet& sheet);

// Tells `report` what W tells of each record, in record order: its
// defaulted fields, then that it is done.
void TellRecords(const Import& import, ImportReport& report);

#endif  // STATIONEDIT_IMPORT_H_
