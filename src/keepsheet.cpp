// Keeping a sheet with edits never imported before an export replaces it.

#include "keepsheet.h"

#include <cstring>

#include "fieldrules.h"
#include "history.h"
#include "loadsheet.h"
#include "readstationsdb.h"
#include "stationrecord.h"
#include "useridcheck.h"
#include "workbook.h"

namespace {

// The stations W writes from `sheet`, each line where it is placed.
std::string ImportedStations(const Sheet& sheet) {
  std::string db;
  db.reserve(kDatabaseSize);
  SilentImportReport silent;
  const Placement placement = PlaceLines(sheet);
  for (int index = 0; index < kRecordCount; ++index) {
    const StationRecord record =
        ImportRecord(sheet.lines[placement.line_of[index]], index, silent);
    db.append(reinterpret_cast<const char*>(&record), sizeof record);
  }
  return db;
}

// The stations W writes from the workbook an export of `db` writes: a cell
// holds the text of its field as RenderField() gives it, every byte of it.
std::string WorkbookStations(std::string_view db) {
  std::string stations;
  stations.reserve(kDatabaseSize);
  SilentImportReport silent;
  for (int index = 0; index < kRecordCount; ++index) {
    StationRecord record;
    std::memcpy(static_cast<void*>(&record),
                db.data() + size_t{kRecordSize} * index, kRecordSize);
    char texts[kFieldsPerLine][kMaxFieldSize];
    SheetLine line;
    line.present = true;
    for (int column = 0; column < kFieldsPerLine; ++column) {
      const std::string_view text = RenderField(record, column, texts[column]);
      line.fields[column] = {text, text.size()};
    }
    const StationRecord imported = ImportRecord(line, index, silent);
    stations.append(reinterpret_cast<const char*>(&imported), kRecordSize);
  }
  return stations;
}

}  // namespace

int UnimportedStations(const Sheet& old_sheet, std::string_view db,
                       bool workbook) {
  std::string fresh;
  if (workbook) {
    fresh = WorkbookStations(db);
  } else {
    // The CSV file as the export writes it, read back as W reads it: a
    // comma or a line end inside a field reads as it always will.
    std::string text;
    std::ostream no_marks(nullptr);
    ExportStations(db, text, no_marks);
    fresh = ImportedStations(ReadSheet(text));
  }
  return ChangedStations(ImportedStations(old_sheet), fresh);
}

Status KeepUnimportedSheet(const FileReplacer& replacer,
                           const std::string& sheet_file, std::string_view db,
                           std::ostream& console) {
  Sheet old_sheet;
  FileProblem problem = FileProblem::kNone;
  std::string why;
  switch (LoadSheet(sheet_file, old_sheet, &problem)) {
    case SheetLoad::kCannotOpen:
      if (problem == FileProblem::kMissing) return Status::Done();
      [[fallthrough]];
    case SheetLoad::kCannotRead:
      why = "could not be read";
      break;
    case SheetLoad::kRead:
      if (!old_sheet.refusal.empty()) {
        why = "is no sheet of stations as W reads it";
        break;
      }
      const int changed = UnimportedStations(old_sheet, db,
                                             IsWorkbookName(sheet_file));
      if (changed == 0) return Status::Done();
      why = "held changes to " + std::to_string(changed) +
            (changed == 1 ? " station" : " stations") +
            " that were never imported";
      break;
  }
  Status kept = KeepSheetInHistory(replacer, sheet_file);
  if (!kept.done()) return kept;
  // One write: a console shows the line whole.
  console << "The previous " + sheet_file + " " + why + "; it is kept in " +
                 kHistoryFolder + "."
          << std::endl;
  return Status::Done();
}
