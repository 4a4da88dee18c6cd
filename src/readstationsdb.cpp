// The export: every record of STATIONS.DB becomes one line of STATIONS.csv.

#include "readstationsdb.h"

#include <iostream>
#include <sstream>
#include <string_view>

#include "console.h"
#include "wholefile.h"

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

void ReadStationsDB() {
  // Bytes after the last record are never looked at.
  std::string db_bytes;
  if (!ReadWholeFile(kDatabaseFile, db_bytes, kRecordCount * kRecordSize)) {
    FatalStop(CouldNotFindLines(kDatabaseFile));
  }

  FileReplacer sheet_file(kSheetFile);
  if (!sheet_file.CheckWritable()) FatalStop(CouldNotFindLines(kSheetFile));
  std::cout << "Wiping the pre-existing .csv file." << std::endl << std::endl;
  if (!sheet_file.OpenTemporary()) FatalStop(CouldNotFindLines(kSheetFile));
  std::cout << "Reading records from STATIONS.DB file into STATIONS.csv file"
            << std::endl;

  std::istringstream db(db_bytes);
  std::string sheet;
  ExportStations(db, sheet, std::cout);
  if (!sheet_file.Commit(sheet)) FatalStop(CouldNotWriteLines(kSheetFile));
}
