// The export (menu key R): STATIONS.DB to STATIONS.csv.

#ifndef STATIONEDIT_READSTATIONSDB_H_
#define STATIONEDIT_READSTATIONSDB_H_

#include <istream>
#include <ostream>
#include <string>

#include "stationrecord.h"

// The station's line of STATIONS.csv, without its line end. Every byte value
// of every field has a rendering, so this cannot fail.
std::string RenderLine(const StationRecord& record);

// Reads kRecordCount records from `db` into one record image and appends the
// line of each, with its CR LF, to `sheet`; prints a "." per record to
// `console`. A short `db` is not an error: a read fills the start of the
// image, the rest keeps the bytes it held, and after the end of the input
// the image no longer changes. Bytes after the last record are not read.
void ExportStations(std::istream& db, std::string& sheet,
                    std::ostream& console);

// Turns STATIONS.DB into a new STATIONS.csv, with its console messages.
// Ends the process through the fatal stop when a file cannot be opened or
// the sheet cannot be written in full; STATIONS.csv is then left as it was.
void ReadStationsDB();

#endif  // STATIONEDIT_READSTATIONSDB_H_
