// The export: every record of STATIONS.DB becomes one station of a sheet
// file.

#include "readstationsdb.h"

#include <iostream>

#include "console.h"
#include "files.h"
#include "keepsheet.h"
#include "sheetfile.h"
#include "stationrecord.h"

Status ExportFiles(std::ostream& console, const std::string& sheet_file) {
  FileReplacer sheet_out(sheet_file);
  FileProblem problem = sheet_out.Lock();
  if (problem != FileProblem::kNone) return CannotReplace(sheet_file, problem);
  // Bytes after the last record are never looked at. A shorter database is
  // damaged: its sheet would be made up, so it is not exported.
  std::string db;
  switch (ReadFilePrefix(kDatabaseFile, db, kDatabaseSize, &problem)) {
    case ReadResult::kCannotOpen:
      return CannotOpen(kDatabaseFile, problem);
    case ReadResult::kCannotRead:
      return CouldNotRead(kDatabaseFile);
    case ReadResult::kRead:
      if (db.size() < kDatabaseSize) return CouldNotRead(kDatabaseFile);
      break;
  }

  problem = sheet_out.Prepare();
  if (problem != FileProblem::kNone) return CannotReplace(sheet_file, problem);
  Status kept = KeepUnimportedSheet(sheet_out, sheet_file, db, console);
  if (!kept.done()) return kept;
  // Each line is one write: a console shows it whole.
  console << "Wiping the pre-existing " + std::string(SheetKind(sheet_file)) +
                 " file."
          << std::endl
          << std::endl;
  console << "Reading records from STATIONS.DB file into " + sheet_file +
                 " file"
          << std::endl;
  if (!SaveSheet(sheet_file, db, sheet_out, console)) {
    return CouldNotWrite(sheet_file);
  }
  return Status::Done();
}

void ReadStationsDB() {
  Status status = ExportFiles(std::cout, kSheetFile);
  if (!status.done()) FatalStop(status);
}
