// The duplicate UserId/bed check of the sheet.

#include "useridcheck.h"

#include <cstring>
#include <sstream>

#include "buffercleaner.h"
#include "console.h"
#include "stationrecord.h"
#include "wholefile.h"

namespace {

struct StationKeys {
  char user_id[kRecordCount][kUserIdSize];
  char bed1[kRecordCount];
  char bed2[kRecordCount];
};

// Only the three kept fields are read into a cleared buffer: the others are
// skipped, and a kept key must hold NUL beyond the end of its field.
void ReadKeys(SheetStream& sheet, StationKeys& keys) {
  char buffer[kFieldBufferSize] = {};
  auto skip = [&](char delimiter) { ReadField(sheet, buffer, delimiter); };
  auto keep = [&](char delimiter) {
    BufferCleaner(buffer);
    ReadField(sheet, buffer, delimiter);
  };
  skip(',');  // Port and position of the first line.
  skip(',');
  for (int i = 0; i < kRecordCount; ++i) {
    keep(',');
    std::memcpy(keys.user_id[i], buffer, kUserIdSize);
    skip(',');  // Label1
    skip(',');  // Label2
    keep(',');
    keys.bed1[i] = buffer[0];
    keep(',');
    keys.bed2[i] = buffer[0];
    for (int status = 0; status < 4; ++status) skip(',');
    skip('\n');  // The letter set.
    skip(',');   // Port and position of the next line.
    skip(',');
  }
}

bool SameUserAndBed(const StationKeys& keys, int i, int j) {
  if (std::memcmp(keys.user_id[i], keys.user_id[j], kUserIdSize) != 0) {
    return false;
  }
  return keys.bed1[i] == keys.bed1[j] || keys.bed1[i] == keys.bed2[j] ||
         keys.bed2[i] == keys.bed1[j] || keys.bed2[i] == keys.bed2[j];
}

std::string KeyLine(const StationKeys& keys, int i) {
  std::string line(keys.user_id[i], kUserIdSize);
  line += ' ';
  line += keys.bed1[i];
  line += ' ';
  line += keys.bed2[i];
  return line;
}

}  // namespace

std::vector<std::string> FindDuplicateReport(std::istream& in) {
  SheetStream sheet(in);
  StationKeys keys;
  ReadKeys(sheet, keys);
  for (int i = 0; i < kRecordCount - 1; ++i) {
    for (int j = i + 1; j < kRecordCount; ++j) {
      if (!SameUserAndBed(keys, i, j)) continue;
      return {"ERROR duplicate UserId/Bed combination in record " +
                  std::to_string(i + 1) + " with record " +
                  std::to_string(j + 1),
              KeyLine(keys, i), KeyLine(keys, j), std::string(kExitingLine)};
    }
  }
  return {};
}

std::string UserIdCheck() {
  std::string sheet;
  if (!ReadWholeFile(kSheetFile, sheet)) {
    FatalStop({CouldNotFindLines(kSheetFile)[0], std::string(kVerifyLine)});
  }
  std::istringstream in(sheet);
  std::vector<std::string> report = FindDuplicateReport(in);
  if (!report.empty()) FatalStop(report);
  return sheet;
}
