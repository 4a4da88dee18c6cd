// The import: every line of STATIONS.csv becomes one record of STATIONS.DB,
// each bad field replaced by its default and reported.

#include "writestationsdb.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "files.h"
#include "findings.h"
#include "history.h"
#include "placement.h"
#include "sheetfile.h"
#include "useridcheck.h"

void ConsoleImportReport::Defaulted(int index, DefaultedField field,
                                    std::string_view /*typed*/,
                                    std::string_view replacement) {
  if (!field_messages_) return;
  const FieldMessage& message = MessageOf(field);
  console_ << message.start << index << message.end;
  if (field == DefaultedField::kUserId) console_ << replacement;
  console_ << std::endl;
}

void ConsoleImportReport::RecordDone(int) { console_ << '.'; }

namespace {

// What the import tells of each record, kept while the records are made
// before anything is said, and told afterwards in the same order.
class KeptImportReport : public ImportReport {
 public:
  void Defaulted(int index, DefaultedField field, std::string_view typed,
                 std::string_view replacement) override {
    told_.push_back(
        {index, field, std::string(typed), std::string(replacement)});
  }
  void RecordDone(int) override {}

  void TellTo(ImportReport& report) const {
    size_t next = 0;
    for (int index = 0; index < kRecordCount; ++index) {
      for (; next < told_.size() && told_[next].index == index; ++next) {
        const Told& t = told_[next];
        report.Defaulted(t.index, t.field, t.typed, t.replacement);
      }
      report.RecordDone(index);
    }
  }

 private:
  struct Told {
    int index;
    DefaultedField field;
    std::string typed, replacement;
  };
  std::vector<Told> told_;
};

}  // namespace

void ImportStations(const Sheet& sheet, const Placement& placement,
                    std::string& db, ImportReport& report) {
  for (int index = 0; index < kRecordCount; ++index) {
    const StationRecord record =
        ImportRecord(sheet.lines[placement.line_of[index]], index, report);
    db.append(reinterpret_cast<const char*>(&record), sizeof record);
    report.RecordDone(index);
  }
}

Status ImportFiles(std::ostream& console, const std::string& sheet_file) {
  FileReplacer db_file(kDatabaseFile);
  FileProblem problem = db_file.Lock();
  if (problem != FileProblem::kNone)
    return CannotReplace(kDatabaseFile, problem);
  // The one read of the sheet: the check and the conversion both use it.
  Sheet sheet;
  switch (LoadSheet(sheet_file, sheet, &problem)) {
    case ReadResult::kCannotOpen:
      return problem == FileProblem::kMissing ? SheetNotFound(sheet_file)
                                              : CannotOpen(sheet_file, problem);
    case ReadResult::kCannotRead:
      return CouldNotRead(sheet_file);
    case ReadResult::kRead:
      break;
  }
  if (!sheet.refusal.empty()) return NotASheet(sheet_file, sheet.refusal);
  // Which part of the file is read, where it holds more than one.
  if (!sheet.source.empty()) console << ReadingLine(sheet) << std::endl;
  const Placement placement = PlaceLines(sheet);
  Status refused = UserIdCheck(sheet, placement);
  if (!refused.done()) return refused;

  problem = db_file.Prepare();
  if (problem != FileProblem::kNone) {
    return CannotReplace(kDatabaseFile, problem);
  }
  // The records are made first, so that an import that changes no byte
  // touches no history; what it tells of them is told below, in its place.
  std::string db;
  db.reserve(kDatabaseSize);
  KeptImportReport told;
  ImportStations(sheet, placement, db, told);
  // The database it replaces, read once: the history keeps it, and it
  // shows which stations would take the values of another.
  std::optional<FileBytes> old_db;
  Status read = ReadReplacedDatabase(db_file, old_db);
  if (!read.done()) return read;
  const std::string_view old_view =
      old_db.has_value() ? old_db->view() : std::string_view();
  Status kept = KeepInHistory(
      db_file, "import " + sheet_file,
      old_db.has_value() ? std::optional(old_view) : std::nullopt, db);
  if (!kept.done()) return kept;
  // Where the sheet's file names its places in its own words (a
  // workbook's rows and cells), everything that check warns of is told
  // before anything is written, in those words, and the field messages
  // with record numbers are not. Each line is one write: a console shows
  // it whole.
  const bool own_words = sheet.names.import_tells_warnings;
  if (own_words) {
    for (const Finding& finding :
         SheetFindings(sheet, old_view.substr(0, kDatabaseSize))) {
      if (finding.error) continue;
      console << "WARNING " + sheet_file +
                     (finding.line > 0 ? " " + std::string(sheet.names.line) +
                                             " " +
                                             std::to_string(finding.line)
                                       : std::string()) +
                     ": " + finding.text
              << std::endl;
    }
  }
  console << "Wiping the pre-existing binary file." << std::endl << std::endl;
  console << "Writing records from " + sheet_file +
                 " file into STATIONS.DB file"
          << std::endl;
  ConsoleImportReport report(console, !own_words);
  told.TellTo(report);
  Status written = db_file.Commit(db);
  // A stop after the row of marks starts on a line of its own.
  if (!written.done()) console << std::endl;
  return written;
}

void WriteStationsDB() {
  Status status = ImportFiles(std::cout, kSheetFile);
  if (!status.done()) FatalStop(status);
}
