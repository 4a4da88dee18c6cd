// The check of the sheet: every finding at once, by the import's own rules.

#include "check.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "files.h"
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
  const std::string port = std::to_string(index / kPortPositions + 1);
  const std::string position = std::to_string(index % kPortPositions);
  std::string_view shown_port = TextOf(line.fields[kPortColumn]);
  std::string_view shown_position = TextOf(line.fields[kPositionColumn]);
  if (shown_port == port && shown_position == position) return;
  std::string text = "columns 1 and 2 name port " + Quoted(shown_port) +
                     ", position " + Quoted(shown_position) +
                     ", but this line is the station on port " + port +
                     ", position " + position;
  int p = 0, q = 0;
  if (std::sscanf(std::string(shown_port).c_str(), "%d", &p) == 1 &&
      std::sscanf(std::string(shown_position).c_str(), "%d", &q) == 1 &&
      std::to_string(p) == shown_port && std::to_string(q) == shown_position &&
      p >= 1 && p <= 8 && q >= 0 && q < kPortPositions) {
    text += " (W puts it there; its numbers name line " +
            std::to_string((p - 1) * kPortPositions + q + 1) + ")";
  }
  out.push_back({index + 1, false, text});
}

// What W cuts without a word: a UserId past 4, a label past 16, any field
// past 49 characters; and what it misreads: extra fields, other letters.
void CheckLengths(const SheetLine& line, int index, std::vector<Finding>& out) {
  const int number = index + 1;
  for (int column = 0; column < kFieldsPerLine; ++column) {
    const SheetField& field = line.fields[column];
    if (field.length > static_cast<size_t>(kMaxFieldLength)) {
      out.push_back({number, false,
                     "column " + std::to_string(column + 1) + " has " +
                         std::to_string(field.length) +
                         " characters; W reads only the first 49"});
    }
  }
  const SheetField& id = line.fields[kUserIdColumn];
  if (id.length > static_cast<size_t>(kUserIdSize)) {
    out.push_back({number, false,
                   "UserId " + Quoted(TextOf(id)) +
                       " is longer than 4 characters; W keeps " +
                       Quoted(std::string_view(id.text, kUserIdSize))});
  }
  for (int column : {kLabel1Column, kLabel2Column}) {
    const SheetField& label = line.fields[column];
    if (label.length > static_cast<size_t>(kLabelSize)) {
      out.push_back(
          {number, false,
           std::string(column == kLabel1Column ? "Label1 " : "Label2 ") +
               Quoted(TextOf(label)) +
               " is longer than 16 characters; W keeps " +
               Quoted(std::string_view(label.text, kLabelSize))});
    }
  }
  std::string_view letters = TextOf(line.fields[kLetterColumn]);
  if (letters.find(kFieldSeparator) != std::string_view::npos) {
    out.push_back({number, false,
                   "more than 12 fields (a comma inside a label?); W reads "
                   "the rest of the line as letters: " +
                       Quoted(letters)});
  } else if (letters.find_first_not_of("ABCDEFGHIJKLMNOPabcdefghijklmnop") !=
             std::string_view::npos) {
    out.push_back({number, false,
                   "letters " + Quoted(letters) +
                       " hold characters other than A to P, which W passes "
                       "over"});
  }
}

// The bed that two stations share, by the check's own comparison.
char SharedBed(char a1, char a2, char b1, char b2) {
  return a1 == b1 || a1 == b2 ? a1 : a2;
}

void CheckDuplicates(const SheetFields& sheet,
                     const std::vector<StationRecord>& records,
                     std::vector<Finding>& out) {
  const auto refused = DuplicatePairs(sheet);
  for (const auto& [i, j] : refused) {
    const SheetLine& a = sheet.lines[i];
    const SheetLine& b = sheet.lines[j];
    if (!a.present && !b.present) continue;  // Told as a short sheet.
    char bed =
        SharedBed(a.fields[kBed1Column].text[0], a.fields[kBed2Column].text[0],
                  b.fields[kBed1Column].text[0], b.fields[kBed2Column].text[0]);
    out.push_back(
        {j + 1, true,
         "duplicate of line " + std::to_string(i + 1) + ": UserId " +
             Quoted(std::string_view(
                 a.fields[kUserIdColumn].text,
                 strnlen(a.fields[kUserIdColumn].text, kUserIdSize))) +
             " and bed " + Quoted(std::string_view(&bed, 1))});
  }
  for (int i = 0; i < kRecordCount - 1; ++i) {
    for (int j = i + 1; j < kRecordCount; ++j) {
      const StationRecord& a = records[i];
      const StationRecord& b = records[j];
      if (std::memcmp(a.UserId, b.UserId, kUserIdSize) != 0) continue;
      if (!ShareABed(a.Bed1[0], a.Bed2[0], b.Bed1[0], b.Bed2[0])) continue;
      if (std::find(refused.begin(), refused.end(), std::pair(i, j)) !=
          refused.end()) {
        continue;
      }
      char bed = SharedBed(a.Bed1[0], a.Bed2[0], b.Bed1[0], b.Bed2[0]);
      out.push_back({j + 1, false,
                     "W would store UserId " +
                         Quoted(std::string_view(a.UserId, kUserIdSize)) +
                         " with bed " + Quoted(std::string_view(&bed, 1)) +
                         " as for line " + std::to_string(i + 1) +
                         ": a duplicate that W lets through"});
    }
  }
}

}  // namespace

std::string Quoted(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "\"";
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (u >= 0x20 && u < 0x7f) {
      text += c;
    } else {
      text += "\\x";
      text += kHex[u >> 4];
      text += kHex[u & 15];
    }
  }
  return text + "\"";
}

std::vector<Finding> SheetFindings(const SheetFields& sheet) {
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
  std::string where = kSheetFile;
  if (finding.line > 0) where += ":" + std::to_string(finding.line);
  return where + (finding.error ? ": error: " : ": warning: ") + finding.text;
}

const Finding kMissingSheet = {0, true, "could not find STATIONS.csv file"};

int CheckCommand(std::ostream& out) {
  std::unique_ptr<std::istream> in = OpenInput(kSheetFile);
  if (in == nullptr) {
    out << FindingLine(kMissingSheet) << '\n'
        << kSheetFile << ": 1 error, 0 warnings" << std::endl;
    return 2;
  }
  const std::vector<Finding> findings = SheetFindings(ReadSheet(*in));
  int errors = 0;
  for (const Finding& finding : findings) {
    out << FindingLine(finding) << '\n';
    errors += finding.error;
  }
  const int warnings = static_cast<int>(findings.size()) - errors;
  out << kSheetFile << ": ";
  if (findings.empty()) {
    out << "no errors, no warnings: W imports it as it stands" << std::endl;
    return 0;
  }
  out << errors << (errors == 1 ? " error, " : " errors, ") << warnings
      << (warnings == 1 ? " warning" : " warnings")
      << (errors > 0 ? ": W refuses it" : ": W imports it with changes")
      << std::endl;
  return errors > 0 ? 2 : 1;
}
