// The duplicate UserId/bed check of the sheet.

#include "useridcheck.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "fieldrules.h"
#include "workbook.h"

namespace {

std::string KeyLine(const StationKey& key) {
  std::string text(key.user_id, kUserIdSize);
  text += ' ';
  text += key.bed1;
  text += ' ';
  text += key.bed2;
  return text;
}

}  // namespace

StationKey TypedKey(const SheetLine& line) {
  StationKey key = {};
  const std::string_view id = line.fields[kUserIdColumn].text;
  std::memcpy(key.user_id, id.data(), std::min<size_t>(id.size(), kUserIdSize));
  const std::string_view bed1 = line.fields[kBed1Column].text;
  const std::string_view bed2 = line.fields[kBed2Column].text;
  key.bed1 = bed1.empty() ? '\0' : bed1[0];
  key.bed2 = bed2.empty() ? '\0' : bed2[0];
  return key;
}

StationKey WrittenKey(const StationRecord& record) {
  StationKey key;
  std::memcpy(key.user_id, record.UserId, kUserIdSize);
  key.bed1 = record.Bed1[0];
  key.bed2 = record.Bed2[0];
  return key;
}

int ShownNumber(std::string_view text) {
  int number = 0;
  size_t digits = 0;
  for (; digits < text.size() && text[digits] != '\0'; ++digits) {
    const char c = text[digits];
    if (c < '0' || c > '9' || digits == 3 || (digits == 1 && number == 0)) {
      return -1;
    }
    number = number * 10 + (c - '0');
  }
  return digits == 0 ? -1 : number;
}

bool InOwnPlace(const SheetLine& line, int index) {
  const std::string_view port = line.fields[kPortColumn].text;
  const std::string_view position = line.fields[kPositionColumn].text;
  const auto empty = [](std::string_view text) {
    return text.empty() || text[0] == '\0';
  };
  return (empty(port) || ShownNumber(port) == PortOf(index) + 1) &&
         (empty(position) || ShownNumber(position) == PositionOf(index));
}

namespace {

// The station that columns 1 and 2 of `line` name, or -1.
int NamedStation(const SheetLine& line) {
  const int port = ShownNumber(line.fields[kPortColumn].text);
  const int position = ShownNumber(line.fields[kPositionColumn].text);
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
  return Status::Stop(
      {"ERROR " + std::string(LineWord(sheet)) + " " +
           std::to_string(RowOf(sheet, line)) + " of " + sheet.file +
           " names port \"" + std::string(UpToNul(l.fields[kPortColumn].text)) +
           "\", position \"" +
           std::string(UpToNul(l.fields[kPositionColumn].text)) +
           "\", but it is the station on port " +
           std::to_string(PortOf(line) + 1) + ", position " +
           std::to_string(PositionOf(line)),
       sheet.workbook
           ? "Give each row the port and position of its station in columns "
             "A and B, remove any added row, and try again."
           : "Put the lines in the order of columns 1 and 2, remove any added "
             "line, and try again.",
       std::string(kExitingLine)});
}

void LineKeys(const Sheet& sheet, const Placement& placement,
              std::vector<StationKey>& typed,
              std::vector<StationKey>& written) {
  typed.resize(kRecordCount);
  written.resize(kRecordCount);
  StationRecord record;
  for (int station = 0; station < kRecordCount; ++station) {
    const int k = placement.line_of[station];
    typed[k] = TypedKey(sheet.lines[k]);
    ImportUserIdAndBeds(sheet.lines[k], station, record);
    written[k] = WrittenKey(record);
  }
}

std::vector<std::pair<int, int>> DuplicatePairs(
    const std::vector<StationKey>& keys, size_t limit, size_t* count) {
  // Stations chained by a hash of their UserId, each chain in ascending
  // order: each station's later namesakes follow it in its chain, so only
  // stations of one hash are compared.
  constexpr uint32_t kBuckets = 1024;
  const int n = static_cast<int>(keys.size());
  std::vector<int> head(kBuckets, -1), next(keys.size(), -1);
  for (int i = n - 1; i >= 0; --i) {
    uint32_t id;
    std::memcpy(&id, keys[i].user_id, sizeof id);
    const uint32_t bucket = (id * 2654435761u) >> 22;  // 10 bits.
    next[i] = head[bucket];
    head[bucket] = i;
  }
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < n; ++i) {
    for (int j = next[i]; j >= 0; j = next[j]) {
      if (!AreDuplicates(keys[i], keys[j])) continue;
      if (pairs.size() < limit) pairs.emplace_back(i, j);
      if (count != nullptr) {
        ++*count;
      } else if (pairs.size() == limit) {
        return pairs;
      }
    }
  }
  return pairs;
}

Status UserIdCheck(const Sheet& sheet, const Placement& placement) {
  if (placement.refused_line >= 0) {
    return RefusedPlace(sheet, placement.refused_line);
  }
  std::vector<StationKey> typed, written;
  LineKeys(sheet, placement, typed, written);
  std::vector<std::pair<int, int>> first = DuplicatePairs(typed, 1);
  for (const auto& pair : DuplicatePairs(written, 1)) {
    if (first.empty() || pair < first.front()) first = {pair};
  }
  if (first.empty()) return Status::Done();
  const auto [i, j] = first.front();
  // A workbook's rows are named by the numbers the spreadsheet shows.
  return Status::Stop(
      {sheet.workbook
           ? "ERROR duplicate UserId/Bed combination in row " +
                 std::to_string(RowOf(sheet, i)) + " with row " +
                 std::to_string(RowOf(sheet, j)) + " of " + sheet.file
           : "ERROR duplicate UserId/Bed combination in record " +
                 std::to_string(i + 1) + " with record " +
                 std::to_string(j + 1),
       KeyLine(typed[i]), KeyLine(typed[j]), std::string(kExitingLine)});
}

Status UserIdCheck(const Sheet& sheet) {
  return UserIdCheck(sheet, PlaceLines(sheet));
}
