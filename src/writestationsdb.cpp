// The import: every line of STATIONS.csv becomes one record of STATIONS.DB,
// each bad field replaced by its default and reported.

#include "writestationsdb.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <iterator>

#include "console.h"
#include "files.h"
#include "history.h"
#include "loadsheet.h"
#include "workbook.h"
#include "useridcheck.h"

void ConsoleImportReport::Defaulted(int index, DefaultedField field,
                                    std::string_view /*typed*/,
                                    std::string_view replacement) {
  const FieldMessage& message = MessageOf(field);
  console_ << message.start << index << message.end;
  if (field == DefaultedField::kUserId) console_ << replacement;
  console_ << std::endl;
}

void ConsoleImportReport::RecordDone(int) { console_ << '.'; }

void ImportStations(const Sheet& sheet, const Placement& placement,
                    std::string& db, ImportReport& report) {
  for (int index = 0; index < kRecordCount; ++index) {
    const StationRecord record =
        ImportRecord(sheet.lines[placement.line_of[index]], index, report);
    db.append(reinterpret_cast<const char*>(&record), sizeof record);
    report.RecordDone(index);
  }
}

void ImportStations(const Sheet& sheet, std::string& db, ImportReport& report) {
  ImportStations(sheet, PlaceLines(sheet), db, report);
}

Status ImportFiles(std::ostream& console, const std::string& sheet_file) {
  FileReplacer db_file(kDatabaseFile);
  FileProblem problem = db_file.Lock();
  if (problem != FileProblem::kNone)
    return CannotReplace(kDatabaseFile, problem);
  // The one read of the sheet: the check and the conversion both use it.
  Sheet sheet;
  switch (LoadSheet(sheet_file, sheet, &problem)) {
    case SheetLoad::kCannotOpen:
      return problem == FileProblem::kMissing
                 ? SheetNotFoundForCheck(sheet_file)
                 : CannotRead(sheet_file, problem);
    case SheetLoad::kCannotRead:
      return CouldNotRead(sheet_file);
    case SheetLoad::kRead:
      break;
  }
  if (!sheet.refusal.empty()) return NotASheet(sheet_file, sheet.refusal);
  const Placement placement = PlaceLines(sheet);
  Status refused = UserIdCheck(sheet, placement);
  if (!refused.done()) return refused;

  problem = db_file.Prepare();
  if (problem != FileProblem::kNone) {
    return CannotReplace(kDatabaseFile, problem);
  }
  Status kept = KeepInHistory(db_file, "import " + sheet_file);
  if (!kept.done()) return kept;
  // What a workbook's reader could not take as typed, such as a character
  // the table cannot hold, is told before anything is written.
  // Each line is one write: a console shows it whole.
  for (const CellNote& note : sheet.notes) {
    console << "WARNING " + sheet_file + " " + std::string(LineWord(sheet)) +
                   " " + std::to_string(RowOf(sheet, note.line)) + ": " +
                   NoteText(sheet, note)
            << std::endl;
  }
  console << "Wiping the pre-existing binary file." << std::endl << std::endl;
  console << "Writing records from " + sheet_file +
                 " file into STATIONS.DB file"
          << std::endl;
  std::string db;
  db.reserve(kDatabaseSize);
  ConsoleImportReport report(console);
  ImportStations(sheet, placement, db, report);
  if (!db_file.Commit(db)) return CouldNotWrite(kDatabaseFile);
  return Status::Done();
}

void WriteStationsDB() {
  Status status = ImportFiles(std::cout, kSheetFile);
  if (!status.done()) FatalStop(status);
}
