// The export: every record of STATIONS.DB becomes one line of STATIONS.csv.

#include "readstationsdb.h"

#include <iostream>
#include <sstream>
#include <string_view>

#include "console.h"
#include "files.h"

namespace {

void AppendLabel(std::string& line, const char (&label)[kLabelSize + 1]) {
  std::string_view bytes(label, kLabelSize);
  if (bytes.find_first_not_of(' ') == std::string_view::npos) {
    line += kLabelBlankToken;
  } else {
    line += bytes;
  }
}

std::string_view StatusToken(const StatusTokens& column, uint8_t value) {
  return value < column.count ? column.tokens[value] : column.error_token;
}

// The sheet is a text file: every line feed in it, also one inside a field,
// is stored as CR LF.
void AppendTextLine(std::string& sheet, std::string_view line) {
  for (char c : line) {
    if (c == '\n') {
      sheet += kLineEnd;
    } else {
      sheet += c;
    }
  }
  sheet += kLineEnd;
}

}  // namespace

std::string RenderLine(const StationRecord& record) {
  std::string line;
  line += std::to_string(record.Port + 1);
  line += kFieldSeparator;
  line += std::to_string(record.PortPosition);
  line += kFieldSeparator;
  line.append(record.UserId, kUserIdSize);
  line += kFieldSeparator;
  AppendLabel(line, record.Label1);
  line += kFieldSeparator;
  AppendLabel(line, record.Label2);
  line += kFieldSeparator;
  line += record.Bed1[0];
  line += kFieldSeparator;
  line += record.Bed2[0];
  line += kFieldSeparator;
  line += StatusToken(kOnLineTokens, record.OnLine);
  line += kFieldSeparator;
  line += StatusToken(kPriorityTokens, record.Priority);
  line += kFieldSeparator;
  line += StatusToken(kPrivacyTokens, record.Privacy);
  line += kFieldSeparator;
  line += StatusToken(kPagingTokens, record.PagingEnabled);
  line += kFieldSeparator;
  for (size_t bit = 0; bit < kLetters.size(); ++bit) {
    if (record.LetterMask & (1u << bit)) line += kLetters[bit];
  }
  return line;
}

void ExportStations(std::istream& db, std::string& sheet,
                    std::ostream& console) {
  StationRecord record;
  for (int index = 0; index < kRecordCount; ++index) {
    db.read(reinterpret_cast<char*>(&record), sizeof record);
    console << '.';
    AppendTextLine(sheet, RenderLine(record));
  }
}

std::vector<std::string> ExportFiles(std::ostream& console) {
  FileReplacer sheet_file(kSheetFile);
  if (!sheet_file.Lock()) return BusyLines(kSheetFile);
  // Bytes after the last record are never looked at. A shorter database is
  // damaged: its sheet would be made up, so it is not exported.
  std::string db_bytes;
  const size_t db_size = kRecordCount * kRecordSize;
  switch (ReadFilePrefix(kDatabaseFile, db_bytes, db_size)) {
    case ReadResult::kCannotOpen:
      return CouldNotFindLines(kDatabaseFile);
    case ReadResult::kCannotRead:
      return CouldNotReadLines(kDatabaseFile);
    case ReadResult::kRead:
      if (db_bytes.size() < db_size) return CouldNotReadLines(kDatabaseFile);
      break;
  }

  if (!sheet_file.Prepare()) return CouldNotFindLines(kSheetFile);
  console << "Wiping the pre-existing .csv file." << std::endl << std::endl;
  console << "Reading records from STATIONS.DB file into STATIONS.csv file"
          << std::endl;
  std::istringstream db(db_bytes);
  std::string sheet;
  ExportStations(db, sheet, console);
  if (!sheet_file.Commit(sheet)) return CouldNotWriteLines(kSheetFile);
  return {};
}

void ReadStationsDB() {
  std::vector<std::string> stop = ExportFiles(std::cout);
  if (!stop.empty()) FatalStop(stop);
}
