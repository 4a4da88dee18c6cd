// The preview of an import: the records that W would write, against those
// that STATIONS.DB holds now.

#include "diff.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "files.h"
#include "findings.h"
#include "import.h"
#include "sheetfile.h"
#include "stationrecord.h"
#include "status.h"

namespace {

// The bytes that no field from UserId on shows: the place, the number, the
// ends of the character fields and the fixed values.
std::array<bool, kRecordSize> OtherBytes() {
  std::array<bool, kRecordSize> other;
  other.fill(true);
  for (int column = kUserIdColumn; column < kFieldsPerLine; ++column) {
    for (size_t i = 0; i < kColumns[column].size; ++i) {
      other[kColumns[column].offset + i] = false;
    }
  }
  return other;
}

}  // namespace

std::string ShownField(const StationRecord& record, int column) {
  const std::string text = StoredText(record, column);
  switch (column) {
    case kUserIdColumn:
    case kLabel1Column:
    case kLabel2Column:
    case kBed1Column:
    case kBed2Column:
      return Quoted(text);
    default:
      break;
  }
  return column == kLetterColumn && text.empty() ? "(none)" : text;
}

std::string StationWhere(std::string_view word, int number, int index) {
  return std::string(word) + " " + std::to_string(number) + " (port " +
         std::to_string(PortOf(index) + 1) + ", position " +
         std::to_string(PositionOf(index)) + "): ";
}

void AppendStationChanges(const std::string& where, const char* old_bytes,
                          const char* new_bytes, std::string_view other_end,
                          std::vector<std::string>& lines) {
  static const std::array<bool, kRecordSize> kOther = OtherBytes();
  StationRecord old_record, new_record;
  std::memcpy(static_cast<void*>(&old_record), old_bytes, kRecordSize);
  std::memcpy(static_cast<void*>(&new_record), new_bytes, kRecordSize);
  for (int column = kUserIdColumn; column < kFieldsPerLine; ++column) {
    const ColumnInfo& field = kColumns[column];
    if (std::memcmp(old_bytes + field.offset, new_bytes + field.offset,
                    field.size) != 0) {
      lines.push_back(where + std::string(field.name) + ": " +
                      ShownField(old_record, column) + " -> " +
                      ShownField(new_record, column));
    }
  }
  int count = 0;
  for (size_t i = 0; i < kRecordSize; ++i) {
    count += kOther[i] && old_bytes[i] != new_bytes[i];
  }
  if (count > 0) {
    lines.push_back(where + std::to_string(count) +
                    (count == 1 ? " byte" : " bytes") +
                    " of the station's place, number or fixed values " +
                    std::string(other_end));
  }
}

std::string MoreStations(int changed) {
  return "and " + std::to_string(changed - kShownStations) +
         " more stations like them";
}

std::vector<std::string> DatabaseChanges(std::string_view old_db,
                                         std::string_view new_db,
                                         std::string_view other_end,
                                         int& changed) {
  std::vector<std::string> lines;
  changed = 0;
  for (int index = 0; index < kRecordCount; ++index) {
    const size_t at = size_t{kRecordSize} * index;
    const char* old_bytes = old_db.data() + at;
    const char* new_bytes = new_db.data() + at;
    if (std::memcmp(old_bytes, new_bytes, kRecordSize) == 0) continue;
    if (++changed > kShownStations) continue;
    AppendStationChanges(StationWhere("line", index + 1, index), old_bytes,
                         new_bytes, other_end, lines);
  }
  if (changed > kShownStations) lines.push_back(MoreStations(changed));
  return lines;
}

std::vector<std::string> DiffLines(std::string_view db, const Sheet& sheet,
                                   const Import& import, int& changed,
                                   int shown, const MergedImport* merged) {
  std::vector<std::string> lines;
  changed = 0;
  // A sheet in step with STATIONS.DB has nothing newer to be told of but
  // what its last import kept.
  const bool merging =
      merged != nullptr && merged->merged &&
      (!merged->base.in_step || merged->merge.kept_stations > 0);
  const std::string_view written =
      merged != nullptr ? std::string_view(merged->db(import)) : import.db;
  int kept_told = 0;
  for (int index = 0; index < kRecordCount; ++index) {
    const size_t at = size_t{kRecordSize} * index;
    const char* old_bytes = db.data() + at;
    const char* new_bytes = written.data() + at;
    // Made only for a station that is told of.
    const auto where = [&] {
      return StationWhere(sheet.names.line,
                          NumberOf(sheet, import.placement.line_of[index]),
                          index);
    };
    if (std::memcmp(old_bytes, new_bytes, kRecordSize) != 0 &&
        ++changed <= shown) {
      AppendStationChanges(where(), old_bytes, new_bytes, "would be reset",
                           lines);
    }
    if (!merging || merged->merge.kept[static_cast<size_t>(index)] == 0 ||
        kept_told == shown) {
      continue;
    }
    // What the sheet says otherwise of a field that W keeps.
    bool told = false;
    for (int column = kUserIdColumn; column < kFieldsPerLine; ++column) {
      if ((merged->merge.kept[static_cast<size_t>(index)] >> column & 1) == 0) {
        continue;
      }
      const size_t offset = at + kColumns[column].offset;
      if (std::memcmp(import.db.data() + offset, db.data() + offset,
                      kColumns[column].size) == 0) {
        continue;
      }
      lines.push_back(where() + std::string(kColumns[column].name) + ": " +
                      KeptText(*merged));
      told = true;
    }
    kept_told += told;
  }
  return lines;
}

int DiffCommand(std::ostream& out, const std::string& sheet_file) {
  FileProblem problem = FileProblem::kNone;
  Sheet sheet;
  switch (LoadSheet(sheet_file, sheet, &problem)) {
    case ReadResult::kCannotOpen:
      out << FindingLine(CannotOpenFinding(sheet_file, problem)) << std::endl;
      return 2;
    case ReadResult::kCannotRead:
      out << FindingLine(CannotReadFinding(sheet_file)) << std::endl;
      return 2;
    case ReadResult::kRead:
      break;
  }
  if (!sheet.source.empty()) out << ReadingLine(sheet) << '\n';
  // The database is read first: the sheet's findings name the stations
  // that would take the values another holds in it now.
  FileBytes db;
  FileProblem db_problem = FileProblem::kNone;
  const ReadResult db_read =
      ReadFilePrefix(kDatabaseFile, db, kDatabaseSize, &db_problem);
  const Import import = ImportSheet(sheet);
  const std::string_view current =
      db_read == ReadResult::kRead && db.size() == kDatabaseSize ? db.view()
                                                                 : "";
  const MergedImport merged = MergeImport(sheet, import, current, false);
  const std::vector<Finding> findings =
      AllFindings(sheet, import, merged, current);
  // Another worksheet of other stations is told, and the one W reads is
  // compared; so are the fields that conflict with newer changes.
  int errors = 0;
  bool refused = !merged.stop.done();
  for (const Finding& finding : findings) {
    if (!finding.error) continue;
    if (finding.kind == "other sheet" || finding.kind == "conflict") {
      refused = true;
      continue;
    }
    out << FindingLine(finding) << '\n';
    ++errors;
  }
  if (errors > 0) {
    out << sheet_file << ": W refuses it, so there is nothing to compare"
        << std::endl;
    return 2;
  }
  for (const Finding& finding : findings) {
    if (finding.kind == "moved" || finding.kind == kUnreadStationsKind ||
        finding.kind == "other sheet" || finding.kind == "conflict" ||
        finding.kind == "merged" || finding.kind == "elsewhere" ||
        finding.kind == "stranger") {
      out << FindingLine(finding) << '\n';
    }
  }

  const int status =
      DiffChanges(out, sheet, import, merged, db_read, db_problem, db.view());
  // Conflicts, and another worksheet of other stations, are trouble: W
  // refuses the sheet until they are resolved.
  return refused ? 2 : status;
}

int DiffChanges(std::ostream& out, const Sheet& sheet, const Import& import,
                const MergedImport& merged, ReadResult db_read,
                FileProblem db_problem, std::string_view db) {
  // What W checks before it writes: a database it cannot replace stops it.
  const FileProblem problem = ReplaceProblem(kDatabaseFile);
  if (problem != FileProblem::kNone) {
    out << kDatabaseFile << ": error: W could not replace it: "
        << CauseLine(kDatabaseFile, problem, true) << std::endl;
    return 2;
  }
  switch (db_read) {
    case ReadResult::kCannotOpen:
      if (db_problem != FileProblem::kMissing) {
        out << FindingLine(CannotOpenFinding(kDatabaseFile, db_problem))
            << std::endl;
        return 2;
      }
      out << kDatabaseFile
          << ": missing; W would write a complete one from the sheet"
          << std::endl;
      return 1;
    case ReadResult::kCannotRead:
      out << FindingLine(CannotReadFinding(kDatabaseFile)) << std::endl;
      return 2;
    case ReadResult::kRead:
      break;
  }
  if (db.size() < kDatabaseSize) {
    out << kDatabaseFile << ": " << db.size()
        << " bytes, fewer than 512 records; W would write a complete one "
           "from the sheet"
        << std::endl;
    return 1;
  }
  // The changes of the first stations in full, so that the answer fits on
  // a screen whatever the sheet; the count covers them all.
  int changed = 0;
  for (const std::string& line :
       DiffLines(db, sheet, import, changed, kShownStations, &merged)) {
    out << line << '\n';
  }
  if (changed > kShownStations) out << MoreStations(changed) << '\n';
  out << changed << " of 512 stations would change" << std::endl;
  return changed > 0 ? 1 : 0;
}
