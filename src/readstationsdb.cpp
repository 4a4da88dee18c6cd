// The export: every record of STATIONS.DB becomes one line of STATIONS.csv.

#include "readstationsdb.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "files.h"
#include "keepsheet.h"
#include "workbook.h"
#include "writeworkbook.h"
#include "sheet.h"
#include "stationrecord.h"

void ExportStations(std::string_view db, std::string& sheet,
                    std::ostream& console) {
  StationRecord record;
  sheet.resize(kRecordCount * kMaxLineSize);
  char* out = sheet.data();
  for (int index = 0; index < kRecordCount; ++index) {
    const size_t size = std::min<size_t>(db.size(), kRecordSize);
    std::memcpy(static_cast<void*>(&record), db.data(), size);
    db.remove_prefix(size);
    console << '.';
    out = RenderLine(record, out);
  }
  sheet.resize(static_cast<size_t>(out - sheet.data()));
}

Status ExportFiles(std::ostream& console, const std::string& sheet_file) {
  FileReplacer sheet_out(sheet_file);
  FileProblem problem = sheet_out.Lock();
  if (problem != FileProblem::kNone) return CannotReplace(sheet_file, problem);
  // Bytes after the last record are never looked at. A shorter database is
  // damaged: its sheet would be made up, so it is not exported.
  std::string db;
  switch (ReadFilePrefix(kDatabaseFile, db, kDatabaseSize, &problem)) {
    case ReadResult::kCannotOpen:
      return CannotRead(kDatabaseFile, problem);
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
  const bool workbook = IsWorkbookName(sheet_file);
  // Each line is one write: a console shows it whole.
  console << std::string("Wiping the pre-existing ") +
                 (workbook ? ".xlsx" : ".csv") + " file."
          << std::endl
          << std::endl;
  console << "Reading records from STATIONS.DB file into " + sheet_file +
                 " file"
          << std::endl;
  std::string sheet;
  if (workbook) {
    ExportWorkbook(db, sheet, console);
  } else {
    ExportStations(db, sheet, console);
  }
  if (!sheet_out.Commit(sheet)) return CouldNotWrite(sheet_file);
  return Status::Done();
}

void ReadStationsDB() {
  Status status = ExportFiles(std::cout, kSheetFile);
  if (!status.done()) FatalStop(status);
}
