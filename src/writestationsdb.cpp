// The import: every line of STATIONS.csv becomes one record of STATIONS.DB,
// each bad field replaced by its default and reported.

#include "writestationsdb.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "files.h"
#include "findings.h"
#include "history.h"
#include "import.h"
#include "mergeimport.h"
#include "sheetfile.h"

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

void ConsoleImportReport::RecordsDone(int, int count) {
  const std::string marks(static_cast<size_t>(count), '.');
  console_.write(marks.data(), count);
}

Status ImportFiles(std::ostream& console, const std::string& sheet_file,
                   const ImportOptions& options) {
  const ShownImport* shown = options.shown;
  FileReplacer db_file(kDatabaseFile);
  FileProblem problem = db_file.Lock();
  if (problem != FileProblem::kNone)
    return CannotReplace(kDatabaseFile, problem);
  // The one read of the sheet, and its one import: the check and the
  // conversion both use it.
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
  // Which part of the file is read, where it holds more than one.
  if (!sheet.source.empty() && shown == nullptr) {
    console << ReadingLine(sheet) << std::endl;
  }
  const Import import = ImportSheet(sheet);
  if (!import.stop.done()) return import.stop;

  problem = db_file.Prepare();
  if (problem != FileProblem::kNone) {
    return CannotReplace(kDatabaseFile, problem);
  }
  // The database it replaces, read once: the history keeps it, and it
  // shows which columns were sorted without columns 1 and 2.
  std::optional<FileBytes> old_db;
  Status read = ReadReplacedDatabase(db_file, old_db);
  if (!read.done()) return read;
  const std::string_view old_view =
      old_db.has_value() ? old_db->view() : std::string_view();
  const std::string_view current =
      old_view.size() == kDatabaseSize ? old_view : std::string_view();
  // Merged with STATIONS.DB where it changed since the sheet's base.
  const MergedImport merged =
      MergeImport(sheet, import, current, options.as_is);
  if (!merged.stop.done()) return merged.stop;
  const std::string& written = merged.db(import);
  if (shown != nullptr &&
      (written != shown->records || current != shown->current)) {
    return Status::Stop(
        {"ERROR " + sheet_file + " or " + kDatabaseFile +
             " was changed while the import asked!",
         "Nothing was changed: look at what it would do again, then try "
         "again.",
         std::string(kExitingLine)});
  }
  // An import that changes no byte touches no history.
  std::optional<uint32_t> written_crc;
  Status kept =
      KeepInHistory(db_file, "import " + sheet_file,
                    old_db.has_value() ? std::optional(old_view) : std::nullopt,
                    written, &written_crc);
  if (!kept.done()) return kept;
  // What was shown before the question is not told again. Each line is one
  // write: a console shows it whole.
  if (shown == nullptr) {
    for (const std::string& line : ImportWarningLines(
             sheet, AllFindings(sheet, import, merged, current))) {
      console << line << std::endl;
    }
  }
  console << "Wiping the pre-existing binary file." << std::endl << std::endl;
  console << "Writing records from " + sheet_file +
                 " file into STATIONS.DB file"
          << std::endl;
  ConsoleImportReport report(console, !sheet.names.import_tells_warnings);
  TellRecords(import, report);
  Status committed = db_file.Commit(written);
  // A stop after the row of marks starts on a line of its own.
  if (!committed.done()) {
    console << std::endl;
    return committed;
  }
  RecordImportBase(sheet, import, merged, written_crc);
  return committed;
}

void WriteStationsDB() {
  Status status = ImportFiles(std::cout, kSheetFile);
  if (!status.done()) FatalStop(status);
}
