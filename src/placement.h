// Where the lines of a sheet go: columns 1 and 2 name a line's station
// (port 1 to 8 and position 0 to 63, in decimal as the export writes them).
// When each line's are empty or its own, every line goes to its own place;
// when every line names a station and each station is named once (a sorted
// sheet), each line goes to the station it names; otherwise the sheet is
// refused at the first line that is not in its place.

#ifndef STATIONEDIT_PLACEMENT_H_
#define STATIONEDIT_PLACEMENT_H_

#include <string>
#include <vector>

#include "sheet.h"
#include "status.h"

struct Placement {
  // The line (from 0) that goes to each station; each line's own place
  // where the sheet is refused.
  int line_of[kRecordCount];
  int refused_line = -1;  // -1 when every line has its station.
};
Placement PlaceLines(const Sheet& sheet);

// Where every present line of a sheet names a station (as when a row was
// deleted, cleared or copied in a sorted or unsorted sheet), what is amiss:
// the stations that two lines name (with the first two of them, by line),
// and the stations that no line names, each in station order.
struct StationNamedTwice {
  int station, first_line, second_line;
};
struct PlaceProblems {
  bool each_line_names_a_station = false;
  std::vector<StationNamedTwice> twice;
  std::vector<int> missing;
};
PlaceProblems FindPlaceProblems(const Sheet& sheet);

// "port 1, position 18": a station as a person names it.
std::string StationName(int station);

// What a message says of a station that two lines name, and of one that no
// line names, in the words of the sheet's file: "port 1, position 8 is in
// rows 10 and 11", "no row for port 1, position 18".
std::string NamedTwiceText(const Sheet& sheet, const StationNamedTwice& twice);
std::string MissingText(const Sheet& sheet, int station);

// The stop of W for a sheet whose line `line` (from 0) is not in its place:
// a station given twice or missing where each line names one, and the way
// back to a whole sheet; otherwise the line and the station it names.
Status RefusedPlace(const Sheet& sheet, int line);

#endif  // STATIONEDIT_PLACEMENT_H_
