// The export: every record of STATIONS.DB becomes one line of STATIONS.csv.

#include "readstationsdb.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "files.h"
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

Status ExportFiles(std::ostream& console) {
  FileReplacer sheet_file(kSheetFile);
  FileProblem problem = sheet_file.Lock();
  if (problem != FileProblem::kNone) return CannotReplace(kSheetFile, problem);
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

  problem = sheet_file.Prepare();
  if (problem != FileProblem::kNone) return CannotReplace(kSheetFile, problem);
  console << "Wiping the pre-existing .csv file." << std::endl << std::endl;
  console << "Reading records from STATIONS.DB file into STATIONS.csv file"
          << std::endl;
  std::string sheet;
  ExportStations(db, sheet, console);
  if (!sheet_file.Commit(sheet)) return CouldNotWrite(kSheetFile);
  return Status::Done();
}

void ReadStationsDB() {
  Status status = ExportFiles(std::cout);
  if (!status.done()) FatalStop(status);
}
