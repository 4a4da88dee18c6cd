// The import (menu key W): STATIONS.csv to a complete STATIONS.DB.

#ifndef STATIONEDIT_WRITESTATIONSDB_H_
#define STATIONEDIT_WRITESTATIONSDB_H_

#include <istream>
#include <ostream>
#include <string>

// Converts the first 512 lines of `sheet` into 512 records appended to `db`,
// one per line, in line order. A station's number, port and position follow
// from its line's place. A bad field never stops the conversion: it takes
// its default and its message goes to `console`, the record's messages in
// column order before the record's ".".
void ImportStations(std::istream& sheet, std::string& db,
                    std::ostream& console);

// Checks STATIONS.csv for duplicates, then replaces STATIONS.DB by the 512
// records made of the very bytes that were checked, with the console
// messages. Ends the process through the fatal stop on a duplicate, when a
// file cannot be opened, or when the database cannot be written in full;
// STATIONS.DB is then left as it was.
void WriteStationsDB();

#endif  // STATIONEDIT_WRITESTATIONSDB_H_
