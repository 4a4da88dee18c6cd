// The export (menu key R): STATIONS.DB to a sheet file.

#ifndef STATIONEDIT_READSTATIONSDB_H_
#define STATIONEDIT_READSTATIONSDB_H_

#include <ostream>
#include <string>

#include "status.h"

// The whole of key R on the files in the working directory: turns
// STATIONS.DB into a new sheet file (STATIONS.csv for the menu; a workbook
// when its name ends in .xlsx), with its console lines. Returns the
// stop when it cannot go on (a database that cannot be opened or holds
// fewer than 512 records, a sheet that cannot be written in full, another
// run busy); the sheet file is then as it was.
Status ExportFiles(std::ostream& console, const std::string& sheet_file);

// Key R: ExportFiles() on the console, ending the process through the fatal
// stop where it cannot go on.
void ReadStationsDB();

#endif  // STATIONEDIT_READSTATIONSDB_H_
