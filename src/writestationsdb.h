// The import (menu key W): STATIONS.csv to a complete STATIONS.DB.

#ifndef STATIONEDIT_WRITESTATIONSDB_H_
#define STATIONEDIT_WRITESTATIONSDB_H_

#include <ostream>
#include <string>
#include <string_view>

#include "console.h"
#include "sheet.h"
#include "stationrecord.h"

// The fields that the import replaces by a default when their text has no
// meaning, named as its messages name them.
enum class DefaultedField {
  kUserId,
  kBed1,
  kBed2,
  kOnLine,
  kPriority,
  kPrivacy,
  kPagingEnabled
};
inline constexpr int kDefaultedFieldCount = 7;

// The name of the field in the import's messages: "UserId", "Bed1", ...
std::string_view FieldName(DefaultedField field);

// Where the import tells what it does, record by record.
class ImportReport {
 public:
  virtual ~ImportReport() = default;
  // Record `index` (from 0) took `replacement` (as the sheet would show it:
  // "8100", "1", "offline") in place of the field's text `typed`.
  virtual void Defaulted(int index, DefaultedField field,
                         std::string_view typed,
                         std::string_view replacement) = 0;
  // Record `index` has been converted, after any Defaulted() of it.
  virtual void RecordDone(int index) = 0;
};

// Tells nothing: for callers that want only the records.
class SilentImportReport : public ImportReport {
 public:
  void Defaulted(int, DefaultedField, std::string_view,
                 std::string_view) override {}
  void RecordDone(int) override {}
};

// The import's console: one message line per defaulted field, and a "."
// after each record, with no line end.
class ConsoleImportReport : public ImportReport {
 public:
  explicit ConsoleImportReport(std::ostream& console) : console_(console) {}
  void Defaulted(int index, DefaultedField field, std::string_view typed,
                 std::string_view replacement) override;
  void RecordDone(int index) override;

 private:
  std::ostream& console_;
};

// The record that line `index` of the sheet becomes: bytes 0 to 3 and 5 to
// 53 from the line, the rest from the default record. Each bad field takes
// its default and is told to `report`, in column order.
StationRecord ImportRecord(const SheetLine& line, int index,
                           ImportReport& report);

// The 512 records of `sheet`, one per line, in line order, appended to `db`.
// A station's number, port and position follow from its line's place. A bad
// field never stops the conversion.
void ImportStations(const Sheet& sheet, std::string& db, ImportReport& report);

// The whole of key W on the files in the working directory: reads
// STATIONS.csv once, checks it for duplicates and replaces STATIONS.DB by
// the 512 records made of it, with the console lines. Returns the stop when
// it cannot go on (a duplicate, a file that cannot be opened or read, a
// database that could not be written in full, another run busy);
// STATIONS.DB is then as it was.
Status ImportFiles(std::ostream& console);

// Key W: ImportFiles() on the console, ending the process through the fatal
// stop where it cannot go on.
void WriteStationsDB();

#endif  // STATIONEDIT_WRITESTATIONSDB_H_
