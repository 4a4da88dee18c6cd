// The import (menu key W): a sheet file to a complete STATIONS.DB.

#ifndef STATIONEDIT_WRITESTATIONSDB_H_
#define STATIONEDIT_WRITESTATIONSDB_H_

#include <ostream>
#include <string>
#include <string_view>

#include "fieldrules.h"
#include "sheet.h"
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
  void RecordsDone(int first, int count) override;

 private:
  std::ostream& console_;
  bool field_messages_;
};

// What an import that asked before it writes showed: the records it would
// write, and the STATIONS.DB of kDatabaseSize bytes it compared them with
// ("" where there was none whole).
struct ShownImport {
  std::string records, current;
};

struct ImportOptions {
  // The sheet as it stands, merged with nothing (mergeimport.h).
  bool as_is = false;
  // What an import that asked first showed, or nullptr.
  const ShownImport* shown = nullptr;
};

// The whole of key W on the files in the working directory: reads the
// sheet file (STATIONS.csv for the menu; a workbook when its name ends in
// .xlsx) once, imports it once, tells what check warns of and replaces
// STATIONS.DB by the 512 records made of it, with the console lines.
// Returns the stop when it cannot go on (a sheet W refuses, a file that
// cannot be opened or read, a database that could not be written in full,
// another run busy, a sheet whose fields conflict with newer changes of
// STATIONS.DB); STATIONS.DB is then as it was. A sheet whose base is an
// older STATIONS.DB is merged into the one there, unless imported
// `as_is`. Where `shown` is given, the import goes on only where it would
// still write those records and STATIONS.DB is still that one (a stop
// where either changed meanwhile), and tells none of the warnings again.
Status ImportFiles(std::ostream& console, const std::string& sheet_file,
                   const ImportOptions& options = {});

// Key W: ImportFiles() on the console, ending the process through the fatal
// stop where it cannot go on.
void WriteStationsDB();

#endif  // STATIONEDIT_WRITESTATIONSDB_H_
