// The duplicate UserId/bed check of the sheet.

#include "useridcheck.h"

#include <cstring>

#include "console.h"
#include "stationrecord.h"

namespace {

const char* UserIdKey(const SheetLine& line) {
  return line.fields[kUserIdColumn].text;
}
char Bed1Key(const SheetLine& line) { return line.fields[kBed1Column].text[0]; }
char Bed2Key(const SheetLine& line) { return line.fields[kBed2Column].text[0]; }

bool SameUserAndBed(const SheetLine& a, const SheetLine& b) {
  if (std::memcmp(UserIdKey(a), UserIdKey(b), kUserIdSize) != 0) return false;
  return ShareABed(Bed1Key(a), Bed2Key(a), Bed1Key(b), Bed2Key(b));
}

std::string KeyLine(const SheetLine& line) {
  std::string text(UserIdKey(line), kUserIdSize);
  text += ' ';
  text += Bed1Key(line);
  text += ' ';
  text += Bed2Key(line);
  return text;
}

}  // namespace

std::vector<std::pair<int, int>> DuplicatePairs(const SheetFields& sheet,
                                                size_t limit) {
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < kRecordCount - 1; ++i) {
    for (int j = i + 1; j < kRecordCount; ++j) {
      if (!SameUserAndBed(sheet.lines[i], sheet.lines[j])) continue;
      pairs.emplace_back(i, j);
      if (pairs.size() == limit) return pairs;
    }
  }
  return pairs;
}

std::vector<std::string> UserIdCheck(const SheetFields& sheet) {
  std::vector<std::pair<int, int>> first = DuplicatePairs(sheet, 1);
  if (first.empty()) return {};
  const auto [i, j] = first.front();
  return {"ERROR duplicate UserId/Bed combination in record " +
              std::to_string(i + 1) + " with record " + std::to_string(j + 1),
          KeyLine(sheet.lines[i]), KeyLine(sheet.lines[j]),
          std::string(kExitingLine)};
}

std::vector<std::string> FindDuplicateReport(std::istream& in) {
  return UserIdCheck(ReadSheet(in));
}
