// The preview of an import: the records that W would write, against those
// that STATIONS.DB holds now.

#include "diff.h"

#include <cstring>
#include <iostream>

#include "check.h"
#include "files.h"
#include "readstationsdb.h"
#include "stationrecord.h"
#include "writestationsdb.h"

namespace {

// A character field as text: its bytes up to the NUL bytes that end it.
std::string TextField(const char* bytes, size_t size) {
  while (size > 0 && bytes[size - 1] == '\0') --size;
  return Quoted(std::string_view(bytes, size));
}

std::string LettersOf(uint16_t mask) {
  std::string letters;
  for (size_t bit = 0; bit < kLetters.size(); ++bit) {
    if (mask & (1u << bit)) letters += kLetters[bit];
  }
  return letters.empty() ? "(none)" : letters;
}

std::string TokenOf(const StatusTokens& column, uint8_t value) {
  return std::string(value < column.count ? column.tokens[value]
                                          : column.error_token);
}

// The fields as a person reads them, in column order.
struct ShownField {
  const char* name;
  std::string (*show)(const StationRecord&);
};

const ShownField kShownFields[] = {
    {"UserId", [](const StationRecord& r) { return TextField(r.UserId, 4); }},
    {"Label1", [](const StationRecord& r) { return TextField(r.Label1, 16); }},
    {"Label2", [](const StationRecord& r) { return TextField(r.Label2, 16); }},
    {"Bed1",
     [](const StationRecord& r) {
       return Quoted({r.Bed1, 1});
     }},
    {"Bed2",
     [](const StationRecord& r) {
       return Quoted({r.Bed2, 1});
     }},
    {"OnLine",
     [](const StationRecord& r) { return TokenOf(kOnLineTokens, r.OnLine); }},
    {"Priority",
     [](const StationRecord& r) {
       return TokenOf(kPriorityTokens, r.Priority);
     }},
    {"Privacy",
     [](const StationRecord& r) { return TokenOf(kPrivacyTokens, r.Privacy); }},
    {"PagingEnabled",
     [](const StationRecord& r) {
       return TokenOf(kPagingTokens, r.PagingEnabled);
     }},
    {"Letters", [](const StationRecord& r) { return LettersOf(r.LetterMask); }},
};

// The record with every byte that a field above shows set to zero: what
// is left are the place, the number, the ends of the character fields and
// the fixed values.
std::string OtherBytes(const StationRecord& record) {
  StationRecord other = record;
  std::memset(other.UserId, 0, kUserIdSize);
  std::memset(other.Label1, 0, kLabelSize);
  std::memset(other.Label2, 0, kLabelSize);
  other.Bed1[0] = other.Bed2[0] = 0;
  other.OnLine = other.Priority = other.Privacy = other.PagingEnabled = 0;
  other.LetterMask = 0;
  return std::string(reinterpret_cast<const char*>(&other), sizeof other);
}

}  // namespace

std::vector<std::string> DiffLines(const std::string& db,
                                   const SheetFields& sheet, int& changed) {
  std::vector<std::string> lines;
  changed = 0;
  SilentImportReport silent;
  for (int index = 0; index < kRecordCount; ++index) {
    StationRecord old_record;
    std::memcpy(static_cast<void*>(&old_record),
                db.data() + index * kRecordSize, kRecordSize);
    const StationRecord new_record =
        ImportRecord(sheet.lines[index], index, silent);
    const std::string where = "line " + std::to_string(index + 1) + " (port " +
                              std::to_string(index / kPortPositions + 1) +
                              ", position " +
                              std::to_string(index % kPortPositions) + "): ";
    const size_t before = lines.size();
    for (const ShownField& field : kShownFields) {
      std::string old_text = field.show(old_record);
      std::string new_text = field.show(new_record);
      if (old_text != new_text) {
        lines.push_back(where + field.name + ": " + old_text + " -> " +
                        new_text);
      }
    }
    const std::string old_other = OtherBytes(old_record);
    const std::string new_other = OtherBytes(new_record);
    if (old_other != new_other) {
      int count = 0;
      for (size_t i = 0; i < old_other.size(); ++i) {
        count += old_other[i] != new_other[i];
      }
      lines.push_back(where + std::to_string(count) +
                      (count == 1 ? " byte" : " bytes") +
                      " of the station's place, number or fixed values "
                      "would be reset");
    }
    changed += lines.size() > before;
  }
  return lines;
}

int DiffCommand(std::ostream& out) {
  std::unique_ptr<std::istream> in = OpenInput(kSheetFile);
  if (in == nullptr) {
    out << FindingLine(kMissingSheet) << std::endl;
    return 2;
  }
  const SheetFields sheet = ReadSheet(*in);
  in.reset();
  int errors = 0;
  for (const Finding& finding : SheetFindings(sheet)) {
    if (!finding.error) continue;
    out << FindingLine(finding) << '\n';
    ++errors;
  }
  if (errors > 0) {
    out << kSheetFile << ": W refuses it, so there is nothing to compare"
        << std::endl;
    return 2;
  }

  std::string db;
  const size_t db_size = kRecordCount * kRecordSize;
  switch (ReadFilePrefix(kDatabaseFile, db, db_size)) {
    case ReadResult::kCannotOpen:
      out << kDatabaseFile
          << ": missing; W would write a complete one from the sheet"
          << std::endl;
      return 1;
    case ReadResult::kCannotRead:
      out << kDatabaseFile << ": error: could not read STATIONS.DB file"
          << std::endl;
      return 2;
    case ReadResult::kRead:
      break;
  }
  if (db.size() < db_size) {
    out << kDatabaseFile << ": " << db.size()
        << " bytes, fewer than 512 records; W would write a complete one "
           "from the sheet"
        << std::endl;
    return 1;
  }
  int changed = 0;
  for (const std::string& line : DiffLines(db, sheet, changed)) {
    out << line << '\n';
  }
  out << changed << " of 512 stations would change" << std::endl;
  return changed > 0 ? 1 : 0;
}
