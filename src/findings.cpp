// The findings of a sheet, by the import's own rules.

#include "findings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "stationrecord.h"
#include "useridcheck.h"
#include "writestationsdb.h"

namespace {

// The import's defaults, each as a warning on its line.
class FindingsReport : public ImportReport {
 public:
  explicit FindingsReport(std::vector<Finding>& findings)
      : findings_(findings) {}
  void Defaulted(int index, DefaultedField field, std::string_view typed,
                 std::string_view replacement) override {
    findings_.push_back({index + 1, false,
                         std::string(FieldName(field)) + " " + Quoted(typed) +
                             " is replaced by the default " +
                             std::string(replacement)});
  }
  void RecordDone(int) override {}

 private:
  std::vector<Finding>& findings_;
};

// A sorted sheet, or a line put in or taken out, shows as port and position
// numbers that are another line's.
void CheckPlace(const SheetLine& line, int index, std::vector<Finding>& out) {
  const std::string port = std::to_string(PortOf(index) + 1);
  const std::string position = std::to_string(PositionOf(index));
  std::string_view shown_port = line.fields[kPortColumn].text;
  std::string_view shown_position = line.fields[kPositionColumn].text;
  if (shown_port == port && shown_position == position) return;
  std::string text = "columns 1 and 2 name port " + Quoted(shown_port) +
                     ", position " + Quoted(shown_position) +
                     ", but this line is the station on port " + port +
                     ", position " + position;
  int p = 0, q = 0;
  if (std::sscanf(std::string(shown_port).c_str(), "%d", &p) == 1 &&
      std::sscanf(std::string(shown_position).c_str(), "%d", &q) == 1 &&
      std::to_string(p) == shown_port && std::to_string(q) == shown_position &&
      p >= 1 && p <= kPortCount && q >= 0 && q < kPortPositions) {
    text += " (W puts it there; its numbers name line " +
            std::to_string(IndexOf(p - 1, q) + 1) + ")";
  }
  out.push_back({index + 1, false, text});
}

// What W cuts without a word: a UserId past 4, a label past 16, any field
// past 49 characters; and what it misreads: extra fields, other letters.
void CheckLengths(const SheetLine& line, int index, std::vector<Finding>& out) {
  const int number = index + 1;
  for (int column = 0; column < kFieldsPerLine; ++column) {
    const SheetField& field = line.fields[column];
    if (field.length > kMaxFieldLength) {
      out.push_back({number, false,
                     "column " + std::to_string(column + 1) + " has " +
                         std::to_string(field.length) +
                         " characters; W reads only the first 49"});
    }
  }
  const SheetField& id = line.fields[kUserIdColumn];
  if (id.length > static_cast<size_t>(kUserIdSize)) {
    out.push_back({number, false,
                   "UserId " + Quoted(id.text) +
                       " is longer than 4 characters; W keeps " +
                       Quoted(id.text.substr(0, kUserIdSize))});
  }
  for (int column : {kLabel1Column, kLabel2Column}) {
    const SheetField& label = line.fields[column];
    if (label.length > static_cast<size_t>(kLabelSize)) {
      out.push_back(
          {number, false,
           std::string(column == kLabel1Column ? "Label1 " : "Label2 ") +
               Quoted(label.text) + " is longer than 16 characters; W keeps " +
               Quoted(label.text.substr(0, kLabelSize))});
    }
  }
  std::string_view letters = line.fields[kLetterColumn].text;
  if (letters.find(kFieldSeparator) != std::string_view::npos) {
    out.push_back({number, false,
                   "more than 12 fields (a comma inside a label?); W reads "
                   "the rest of the line as letters: " +
                       Quoted(letters)});
  } else if (std::any_of(letters.begin(), letters.end(),
                         [](char c) { return LetterBit(c) == 0; })) {
    out.push_back({number, false,
                   "letters " + Quoted(letters) +
                       " hold characters other than A to P, which W passes "
                       "over"});
  }
}

// The key of the record that W writes.
StationKey WrittenKey(const StationRecord& record) {
  StationKey key;
  std::memcpy(key.user_id, record.UserId, kUserIdSize);
  key.bed1 = record.Bed1[0];
  key.bed2 = record.Bed2[0];
  return key;
}

void CheckDuplicates(const Sheet& sheet,
                     const std::vector<StationRecord>& records,
                     std::vector<Finding>& out) {
  std::vector<StationKey> typed, written;
  for (int i = 0; i < kRecordCount; ++i) {
    typed.push_back(TypedKey(sheet.lines[i]));
    written.push_back(WrittenKey(records[i]));
  }
  const auto refused = DuplicatePairs(typed);
  for (const auto& [i, j] : refused) {
    if (!sheet.lines[i].present && !sheet.lines[j].present) {
      continue;  // Told as a short sheet.
    }
    const char bed = SharedBed(typed[i], typed[j]);
    out.push_back(
        {j + 1, true,
         "duplicate of line " + std::to_string(i + 1) + ": UserId " +
             Quoted(UpToNul(std::string_view(typed[i].user_id, kUserIdSize))) +
             " and bed " + Quoted(std::string_view(&bed, 1))});
  }
  const std::set<std::pair<int, int>> told(refused.begin(), refused.end());
  for (const auto& [i, j] : DuplicatePairs(written)) {
    if (told.count({i, j}) != 0) continue;
    const char bed = SharedBed(written[i], written[j]);
    out.push_back(
        {j + 1, false,
         "W would store UserId " +
             Quoted(std::string_view(written[i].user_id, kUserIdSize)) +
             " with bed " + Quoted(std::string_view(&bed, 1)) +
             " as for line " + std::to_string(i + 1) +
             ": a duplicate that W lets through"});
  }
}

}  // namespace

std::vector<Finding> SheetFindings(const Sheet& sheet) {
  std::vector<Finding> findings;
  std::vector<StationRecord> records;
  FindingsReport report(findings);
  SilentImportReport silent;
  for (int index = 0; index < kRecordCount; ++index) {
    const SheetLine& line = sheet.lines[index];
    // A missing line is told once, as a short sheet, not field by field.
    if (line.present) {
      CheckPlace(line, index, findings);
      CheckLengths(line, index, findings);
    }
    records.push_back(ImportRecord(
        line, index,
        line.present ? static_cast<ImportReport&>(report) : silent));
  }
  CheckDuplicates(sheet, records, findings);
  const std::string lines = std::to_string(sheet.line_count);
  if (sheet.line_count < kRecordCount - 1) {
    findings.push_back({sheet.line_count + 1, true,
                        "the sheet ends after " + lines +
                            " lines: W refuses a sheet of fewer than 511, "
                            "whose missing stations all read as the same "
                            "empty station"});
  } else if (sheet.line_count == kRecordCount - 1) {
    findings.push_back({kRecordCount, false,
                        "the sheet ends after 511 lines: W gives the last "
                        "station every default"});
  }
  if (sheet.more_lines) {
    findings.push_back(
        {kRecordCount + 1, false, "lines after line 512, which W never reads"});
  }
  std::stable_sort(
      findings.begin(), findings.end(),
      [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return findings;
}

std::string FindingLine(const Finding& finding) {
  std::string where = finding.file;
  if (finding.line > 0) where += ":" + std::to_string(finding.line);
  return where + (finding.error ? ": error: " : ": warning: ") + finding.text;
}

Finding CannotOpen(std::string_view file_name) {
  return {0, true, "could not find " + std::string(file_name) + " file",
          std::string(file_name)};
}

Finding CannotRead(std::string_view file_name) {
  return {0, true, "could not read " + std::string(file_name) + " file",
          std::string(file_name)};
}
