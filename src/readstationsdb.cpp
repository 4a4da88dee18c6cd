// The export: every record of STATIONS.DB becomes one station of a sheet
// file.

#include "readstationsdb.h"

#include <cstddef>
#include <iostream>
#include <sstream>

#include "console.h"
#include "files.h"
#include "keepsheet.h"
#include "sheet.h"
#include "sheetfile.h"
#include "stationrecord.h"
#include "store/sheetbase.h"

namespace {

// How many of the labels that the CSV sheet cannot carry the export names
// one by one; a count covers the rest.
constexpr int kNamedLabels = 20;

// A label as a message shows it: its bytes up to the NUL bytes that end it
// (a NUL before them stays, shown as \x00).
std::string ShownLabel(std::string_view label) {
  const size_t end = label.find_last_not_of('\0');
  return Quoted(label.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// Each label that the CSV sheet cannot carry as the database holds it,
// named with its station before anything is written: W would read that
// line otherwise. The workbook carries it.
void TellWhatCsvCannotCarry(std::string_view db, std::ostream& console) {
  constexpr size_t kLabels = offsetof(StationRecord, Label1);
  constexpr size_t kLabelsEnd = offsetof(StationRecord, Label2) + kLabelSize;
  int told = 0, more = 0;
  for (int index = 0; index < kRecordCount; ++index) {
    const char* record = db.data() + size_t{kRecordSize} * index;
    // Both labels at once: nearly every station holds none of them.
    if (WhatCsvCannotCarry({record + kLabels, kLabelsEnd - kLabels}).empty()) {
      continue;
    }
    for (int column : {kLabel1Column, kLabel2Column}) {
      const std::string_view label(record + kColumns[column].offset,
                                   kLabelSize);
      const std::string_view what = WhatCsvCannotCarry(label);
      if (what.empty()) continue;
      if (told == kNamedLabels) {
        ++more;
        continue;
      }
      ++told;
      console << "WARNING port " + std::to_string(PortOf(index) + 1) +
                     ", position " + std::to_string(PositionOf(index)) + ": " +
                     std::string(kColumns[column].name) + " " +
                     ShownLabel(label) + " holds " + std::string(what) +
                     ", which STATIONS.csv cannot carry, so W would read "
                     "its line otherwise: export to STATIONS.xlsx, which "
                     "carries it"
              << std::endl;
    }
  }
  if (more > 0) {
    console << "WARNING " + std::to_string(more) +
                   (more == 1 ? " more label holds" : " more labels hold") +
                   " what STATIONS.csv cannot carry: export to STATIONS.xlsx, "
                   "which carries them"
            << std::endl;
  }
}

}  // namespace

Status ExportFiles(std::ostream& console, const std::string& sheet_file) {
  FileReplacer sheet_out(sheet_file);
  FileProblem problem = sheet_out.Lock();
  if (problem != FileProblem::kNone) return CannotReplace(sheet_file, problem);
  // Bytes after the last record are never looked at. A shorter database is
  // damaged: its sheet would be made up, so it is not exported.
  FileBytes read;
  switch (ReadFilePrefix(kDatabaseFile, read, kDatabaseSize, &problem)) {
    case ReadResult::kCannotOpen:
      return CannotOpen(kDatabaseFile, problem);
    case ReadResult::kCannotRead:
      return CouldNotRead(kDatabaseFile);
    case ReadResult::kRead:
      if (read.size() < kDatabaseSize) return CouldNotRead(kDatabaseFile);
      break;
  }
  const std::string_view db = read.view();

  problem = sheet_out.Prepare();
  if (problem != FileProblem::kNone) return CannotReplace(sheet_file, problem);
  // The new sheet is made once: the old one is held against it, then it is
  // written. Its row of progress marks is shown where the export tells of
  // its records.
  std::ostringstream marks;
  uint32_t carried = 0;
  const std::string fresh = SheetBytes(sheet_file, db, marks, &carried);
  Status kept = KeepUnimportedSheet(sheet_out, sheet_file, fresh, console);
  if (!kept.done()) return kept;
  if (!IsWorkbookName(sheet_file)) TellWhatCsvCannotCarry(db, console);
  // Each line is one write: a console shows it whole. The CSV export
  // always says it wipes its sheet; a workbook is said to be wiped only
  // when there was one.
  if (!IsWorkbookName(sheet_file) || sheet_out.Existed()) {
    console << "Wiping the pre-existing " +
                   std::string(SheetKind(sheet_file)) + " file."
            << std::endl
            << std::endl;
  }
  console << "Reading records from STATIONS.DB file into " + sheet_file +
                 " file"
          << std::endl;
  console << marks.str();
  Status written = sheet_out.Commit(fresh);
  // A stop after the row of marks starts on a line of its own.
  if (!written.done()) {
    console << std::endl;
    return written;
  }
  // The sheet's base, against which its import merges: this database.
  Record base;
  base.base_crc = base.carried_crc = carried;
  RecordSheetBase(sheet_file, "export " + sheet_file, db, base);
  return written;
}

void ReadStationsDB() {
  Status status = ExportFiles(std::cout, kSheetFile);
  if (!status.done()) FatalStop(status);
}
