// The import (menu key W): a sheet file to a complete STATIONS.DB.

#ifndef STATIONEDIT_WRITESTATIONSDB_H_
#define STATIONEDIT_WRITESTATIONSDB_H_

#include <ostream>
#include <string>
#include <string_view>

#include "fieldrules.h"
#include "placement.h"
#include "sheet.h"
#include "stationrecord.h"
#include "status.h"

// The import's console: one message line per defaulted field (where
// `field_messages`), and a "." after each record, with no line end.
class ConsoleImportReport : public ImportReport {
 public:
  explicit ConsoleImportReport(std::ostream& console,
                               bool field_messages = true)
      : console_(console), field_messages_(field_messages) {}
  void Defaulted(int index, DefaultedField field, std::string_view typed,
                 std::string_view replacement) override;
  void RecordDone(int index) override;

 private:
  std::ostream& console_;
  bool field_messages_;
};

// The 512 records of `sheet`, in station order, appended to `db`: each
// station made of the line that `placement` puts there. A bad field never
// stops the conversion.
void ImportStations(const Sheet& sheet, const Placement& placement,
                    std::string& db, ImportReport& report);

// The whole of key W on the files in the working directory: reads the
// sheet file (STATIONS.csv for the menu; a workbook when its name ends in
// .xlsx) once, checks it for duplicates and replaces STATIONS.DB by the 512
// records made of it, with the console lines. Returns the stop when it
// cannot go on (a duplicate, a file that cannot be opened or read or is no
// sheet, a database that could not be written in full, another run busy);
// STATIONS.DB is then as it was.
Status ImportFiles(std::ostream& console, const std::string& sheet_file);

// Key W: ImportFiles() on the console, ending the process through the fatal
// stop where it cannot go on.
void WriteStationsDB();

#endif  // STATIONEDIT_WRITESTATIONSDB_H_
