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
  // Ports count from 1 but positions from 0, so port 0 is refused while position 0 stands. A
  // negative result from PlaceNumber fails here too.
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
  // Stops at the first line out of place, so line_of is filled to its end only when no line is
  // misplaced.
  for (int k = 0; k < kRecordCount && misplaced < 0; ++k) {
    placement.line_of[k] = k;
    if (!InOwnPlace(sheet.lines[k], k)) misplaced = k;
  }
  if (misplaced < 0) return placement;
  // From here -1 marks a station that is still free; entries left by the loop above would look
  // taken.
  std::fill(std::begin(placement.line_of), std::end(placement.line_of), -1);
  for (int k = 0; k < kRecordCount; ++k) {
    const int station = NamedStation(sheet.lines[k]);
    // There are as many lines as stations, so if no line fails this test, no station is left
    // without a line.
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

PlaceProblems FindPlaceProblems(const Sheet& sheet) {
  PlaceProblems problems;
  std::vector<int> first_line(kRecordCount, -1);
  for (int k = 0; k < kRecordCount; ++k) {
    if (!sheet.lines[k].present) continue;
    const int station = NamedStation(sheet.lines[k]);
    // The flag stays false although `twice` may already hold entries, so a caller must check it
    // before using either list.
    if (station < 0) return problems;
    if (first_line[station] < 0) {
      first_line[station] = k;
    } else if (first_line[station] >= 0 &&
               std::none_of(problems.twice.begin(), problems.twice.end(),
                            [station](const StationNamedTwice& t) {
                              return t.station == station;
                            })) {
      problems.twice.push_back({station, first_line[station], k});
    }
  }
  problems.each_line_names_a_station = true;
  // Entries were added in line order; sorting makes front() the lowest station, which RefusedPlace
  // names.
  std::sort(problems.twice.begin(), problems.twice.end(),
            [](const StationNamedTwice& a, const StationNamedTwice& b) {
              return a.station < b.station;
            });
  for (int station = 0; station < kRecordCount; ++station) {
    if (first_line[station] < 0) problems.missing.push_back(station);
  }
  return problems;
}

std::string StationName(int station) {
  // PortOf counts from 0 and the sheet from 1; positions count from 0 in both.
  return "port " + std::to_string(PortOf(station) + 1) + ", position " +
         std::to_string(PositionOf(station));
}

std::string NamedTwiceText(const Sheet& sheet, const StationNamedTwice& twice) {
  return StationName(twice.station) + " is in " +
         std::string(sheet.names.line) + "s " + std::to_string(NumberOf(sheet, twice.first_line)) + " and " +
         std::to_string(NumberOf(sheet, twice.second_line));
}

std::string MissingText(const Sheet& sheet, int station) {
  return "no " + std::string(sheet.names.line) + " for " + StationName(station);
}

Status RefusedPlace(const Sheet& sheet, int line) {
  const PlaceNames& names = sheet.names;
  const std::string word(names.line);
  const PlaceProblems problems = FindPlaceProblems(sheet);
  // A row copied over another leaves one station given twice and one missing. The repeat is told
  // first; missing stations are told only when none is repeated.
  if (problems.each_line_names_a_station && !problems.twice.empty()) {
    // With three stations given twice, the first is named and this adds "(and 2 more stations
    // given twice)".
    const std::string more =
        problems.twice.size() > 1
            ? " (and " + std::to_string(problems.twice.size() - 1) +
                  " more stations given twice)"
            : "";
    return Status::Stop(
        {"ERROR " + NamedTwiceText(sheet, problems.twice.front()) + " of " +
             sheet.file + more,
         "Remove the " + word + " given twice, or " + ExportAfresh(sheet) +
             " and make the edit again, then try again.",
         std::string(kExitingLine)});
  }
  if (problems.each_line_names_a_station && !problems.missing.empty()) {
    const std::string more =
        problems.missing.size() > 1
            ? " (and " + std::to_string(problems.missing.size() - 1) +
                  " more stations missing)"
            : "";
    return Status::Stop(
        {"ERROR " + MissingText(sheet, problems.missing.front()) + " in " +
             sheet.file + more,
         "Put the deleted or cleared " + word + " back, or " +
             ExportAfresh(sheet) + " and make the edit again, then try again.",
         std::string(kExitingLine)});
  }
  // Only this last case uses `line`. Since line k belongs at station k, the same number gives
  // StationName the place it should have named.
  const SheetLine& l = sheet.lines[line];
  return Status::Stop(
      {"ERROR " + word + " " + std::to_string(NumberOf(sheet, line)) + " of " +
           sheet.file + " names port \"" +
           std::string(UpToNul(l.fields[kPortColumn].text)) +
           "\", position \"" +
           std::string(UpToNul(l.fields[kPositionColumn].text)) +
           "\", but it is the station on " + StationName(line),
       "Put back in " + std::string(names.place_columns) +
           " the port and position that R wrote there, remove any added " +
           word + ", and try again.",
       std::string(kExitingLine)});
}
