// Any bytes as STATIONS.DB: the export writes 512 lines of at least eleven
// commas each, and every line feed in the sheet is part of a CR LF.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "csvwriter.h"
#include "sheetfile.h"
#include "stationrecord.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

// Line feeds among the bytes a record's line shows as they are.
int LineFeedsShown(const StationRecord& r) {
  std::string shown(r.UserId, 4);
  shown += std::string(r.Label1, 16) + std::string(r.Label2, 16);
  shown += r.Bed1[0];
  shown += r.Bed2[0];
  int count = 0;
  for (char c : shown) count += c == '\n';
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string db(reinterpret_cast<const char*>(data), size);
  std::ostringstream console;
  CsvWriter writer;
  ExportStations(db, writer, console);
  const std::string sheet = writer.Finish();
  Check(console.str() == std::string(kRecordCount, '.'));

  // The record images the export saw: each read lays what it gets over the
  // image before.
  int line_ends = 0;
  StationRecord image;
  for (size_t i = 0; i < kRecordCount; ++i) {
    size_t start = i * kRecordSize;
    if (start < db.size()) {
      db.copy(reinterpret_cast<char*>(&image), kRecordSize, start);
    }
    line_ends += 1 + LineFeedsShown(image);
  }

  Check(sheet.size() >= 2 && sheet.substr(sheet.size() - 2) == "\r\n");
  int crlf = 0;
  int commas = 0;
  int commas_in_line = 0;
  bool lines_are_records = line_ends == kRecordCount;
  for (size_t i = 0; i < sheet.size(); ++i) {
    if (sheet[i] == ',') {
      ++commas;
      ++commas_in_line;
    }
    if (sheet[i] != '\n') continue;
    Check(i > 0 && sheet[i - 1] == '\r');
    ++crlf;
    if (lines_are_records) Check(commas_in_line >= 11);
    commas_in_line = 0;
  }
  Check(crlf == line_ends);
  Check(commas >= kRecordCount * 11);
  return 0;
}
