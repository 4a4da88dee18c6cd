// Placing the lines of a sheet at their stations.

#include "placement.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// The station that columns 1 and 2 of `line` name, or -1.
int NamedStation(const SheetLine& line) {
  const int port = PlaceNumber(line.fields[kPortColumn].text);
  const int position = PlaceNumber(line.fields[kPositionColumn].text);
  if (port < 1 || port > kPortCount || position < 0 ||
      position >= kPortPositions) {
    return -1;
  }
  return IndexOf(port - 1, position);
}

}  // namespace

Placement PlaceLines(const Sheet& sheet) {
  Placement placement;
  int misplaced = -1;
  for (int k = 0; k < kRecordCount && misplaced < 0; ++k) {
    placement.line_of[k] = k;
    if (!InOwnPlace(sheet.lines[k], k)) misplaced = k;
  }
  if (misplaced < 0) return placement;
  std::fill(std::begin(placement.line_of), std::end(placement.line_of), -1);
  for (int k = 0; k < kRecordCount; ++k) {
    const int station = NamedStation(sheet.lines[k]);
    if (station < 0 || placement.line_of[station] >= 0) {
      // Refused; whoever judges the lines anyway takes each in its place.
      for (int line = 0; line < kRecordCount; ++line) {
        placement.line_of[line] = line;
      }
      placement.refused_line = misplaced;
      return placement;
    }
    placement.line_of[station] = k;
  }
  return placement;
}

Status RefusedPlace(const Sheet& sheet, int line) {
  const SheetLine& l = sheet.lines[line];
  const PlaceNames& names = sheet.names;
  return Status::Stop(
      {"ERROR " + std::string(names.line) + " " +
           std::to_string(NumberOf(sheet, line)) + " of " + sheet.file +
           " names port \"" + std::string(UpToNul(l.fields[kPortColumn].text)) +
           "\", position \"" +
           std::string(UpToNul(l.fields[kPositionColumn].text)) +
           "\", but it is the station on port " +
           std::to_string(PortOf(line) + 1) + ", position " +
           std::to_string(PositionOf(line)),
       "Put the " + std::string(names.lines) + " in the order of " +
           std::string(names.place_columns) + ", remove any added " +
           std::string(names.line) + ", and try again.",
       std::string(kExitingLine)});
}
