// Where the lines of a sheet go: columns 1 and 2 name a line's station
// (port 1 to 8 and position 0 to 63, in decimal as the export writes them).
// When each line's are empty or its own, every line goes to its own place;
// when every line names a station and each station is named once (a sorted
// sheet), each line goes to the station it names; otherwise the sheet is
// refused at the first line that is not in its place.

#ifndef STATIONEDIT_PLACEMENT_H_
#define STATIONEDIT_PLACEMENT_H_

#include "sheet.h"
#include "status.h"

struct Placement {
  // The line (from 0) that goes to each station; each line's own place
  // where the sheet is refused.
  int line_of[kRecordCount];
  int refused_line = -1;  // -1 when every line has its station.
};
Placement PlaceLines(const Sheet& sheet);

// The stop of W for a sheet whose line `line` (from 0) is not in its place.
Status RefusedPlace(const Sheet& sheet, int line);

#endif  // STATIONEDIT_PLACEMENT_H_
