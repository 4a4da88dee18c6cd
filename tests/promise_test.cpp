// What check's "no errors, no warnings" promises, tried on sheets edited
// the way people edit them: W then stores every field as typed (but for the
// normalisations the manual lists) without a message, and W never puts a
// line where its columns 1 and 2 do not point.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "csvreader.h"
#include "placement.h"
#include "readworkbook.h"
#include "findings.h"
#include "fixtures.h"
#include "useridcheck.h"
#include "writestationsdb.h"

namespace {

class CountingReport : public ImportReport {
 public:
  void Defaulted(int, DefaultedField, std::string_view,
                 std::string_view) override {
    ++messages;
  }
  void RecordDone(int) override {}
  int messages = 0;
};

std::vector<std::string> FieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

std::string Joined(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) line += field + ",";
  line.pop_back();
  return line;
}

// One edit of the kinds people make, chosen by `random`.
void Edit(std::vector<std::string>& lines, std::mt19937& random) {
  const auto pick = [&random](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  };
  const std::string strays[] = {
      std::string(1, '\0'), ",", "\"", ";", "\t", "\xC3", "a", "0", " ", "\r"};
  const std::string fills[] = {"12",
                               "0012",
                               "8101",
                               "A",
                               "AB",
                               "10",
                               "",
                               "online",
                               "Online",
                               "routine",
                               "priority",
                               "private",
                               "paging enabled",
                               "abc",
                               std::string(20, 'x'),
                               "16CharLabelBlank"};
  switch (pick(9)) {
    case 0:  // A line put in: a copy, a header, text.
      lines.insert(lines.begin() + pick(lines.size() + 1),
                   pick(2) ? lines[pick(lines.size())] : "PORT,POS,ID");
      break;
    case 1:  // A line taken out.
      if (!lines.empty()) lines.erase(lines.begin() + pick(lines.size()));
      break;
    case 2:  // Two lines swapped.
      if (!lines.empty())
        std::swap(lines[pick(lines.size())], lines[pick(lines.size())]);
      break;
    case 3: {  // Sorted on a column.
      const size_t column = pick(12);
      std::stable_sort(lines.begin(), lines.end(),
                       [column](const std::string& a, const std::string& b) {
                         const auto fa = FieldsOf(a), fb = FieldsOf(b);
                         return (column < fa.size() ? fa[column] : "") <
                                (column < fb.size() ? fb[column] : "");
                       });
      break;
    }
    case 4: {  // A stray byte.
      if (lines.empty()) break;
      std::string& line = lines[pick(lines.size())];
      line.insert(pick(line.size() + 1), strays[pick(std::size(strays))]);
      break;
    }
    default: {  // A field retyped: UserIds that pad alike, beds, tokens...
      if (lines.empty()) break;
      std::string& line = lines[pick(lines.size())];
      std::vector<std::string> fields = FieldsOf(line);
      fields[pick(fields.size())] = fills[pick(std::size(fills))];
      line = Joined(fields);
      break;
    }
  }
}

// Whether `record` holds exactly what `line` typed, but for the padding of
// a short UserId, the blank label token and the letters as a set.
bool StoredAsTyped(const SheetLine& line, const StationRecord& record) {
  const auto text = [&line](int column) {
    return std::string(UpToNul(line.fields[column].text));
  };
  std::string id = text(kUserIdColumn);
  id.insert(0, kUserIdSize - std::min<size_t>(id.size(), kUserIdSize), '0');
  if (id != std::string(record.UserId, kUserIdSize)) return false;
  const auto label = [&](int column, const char* stored) {
    std::string typed(line.fields[column].text);
    if (typed == kLabelBlankToken) typed = std::string(kLabelSize, ' ');
    typed.resize(kLabelSize, '\0');
    return typed == std::string(stored, kLabelSize);
  };
  if (!label(kLabel1Column, record.Label1) ||
      !label(kLabel2Column, record.Label2)) {
    return false;
  }
  if (text(kBed1Column) != std::string(1, record.Bed1[0]) ||
      text(kBed2Column) != std::string(1, record.Bed2[0])) {
    return false;
  }
  if (text(kOnLineColumn) != TokenOf(kOnLineTokens, record.OnLine) ||
      text(kPriorityColumn) != TokenOf(kPriorityTokens, record.Priority) ||
      text(kPrivacyColumn) != TokenOf(kPrivacyTokens, record.Privacy) ||
      text(kPagingColumn) != TokenOf(kPagingTokens, record.PagingEnabled)) {
    return false;
  }
  uint16_t letters = 0;
  for (char c : text(kLetterColumn)) letters |= LetterBit(c);
  return letters == record.LetterMask;
}

TEST(CheckPromiseTest, GeneratedEditsOfTheSample) {
  const std::vector<std::string> sample =
      SplitLines(SampleFile("STATIONS.csv"));
  std::mt19937 random(20261215);
  int clean = 0, imported = 0, surprises = 0, misplaced = 0;
  for (int n = 0; n < 2000; ++n) {
    std::vector<std::string> lines = sample;
    const int edits = 1 + n % 3;
    for (int e = 0; e < edits; ++e) Edit(lines, random);
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    const Sheet sheet = ReadCsv(bytes);
    const Placement placement = PlaceLines(sheet);
    const bool refused = !UserIdCheck(sheet).done();
    const bool check_clean = SheetFindings(sheet).empty();
    clean += check_clean;
    if (refused) {
      EXPECT_FALSE(check_clean) << "check passed a sheet W refuses:\n"
                                << bytes.substr(0, 300);
      continue;
    }
    ++imported;
    std::string db;
    CountingReport report;
    ImportStations(sheet, db, report);
    for (int station = 0; station < kRecordCount; ++station) {
      const SheetLine& line = sheet.lines[placement.line_of[station]];
      const int port = PlaceNumber(line.fields[kPortColumn].text);
      const int position = PlaceNumber(line.fields[kPositionColumn].text);
      if ((!UpToNul(line.fields[kPortColumn].text).empty() &&
           port != PortOf(station) + 1) ||
          (!UpToNul(line.fields[kPositionColumn].text).empty() &&
           position != PositionOf(station))) {
        ++misplaced;
      }
      if (!check_clean) continue;
      StationRecord record;
      std::memcpy(static_cast<void*>(&record),
                  db.data() + size_t{kRecordSize} * station, kRecordSize);
      if (!StoredAsTyped(line, record)) {
        ++surprises;
        ADD_FAILURE() << "check passed line " << placement.line_of[station] + 1
                      << ", which W stores otherwise";
      }
    }
    if (check_clean && report.messages > 0) {
      ++surprises;
      ADD_FAILURE() << "check passed a sheet for which W prints messages";
    }
  }
  std::cout << "2000 edited sheets: " << clean << " clean by check, "
            << imported << " imported by W, " << surprises << " surprises, "
            << misplaced << " stations misplaced\n";
  EXPECT_EQ(surprises, 0);
  EXPECT_EQ(misplaced, 0);
  EXPECT_GT(clean, 100);  // The edits leave enough clean sheets to judge.
}

// What no sheet the tool writes may be: one it misreads. A workbook
// edited the way people edit one (a line break, a carriage return or a
// comma in a label, a character beyond ASCII, a row deleted or copied, a
// field retyped) that check passes imports to
// a database whose CSV sheet, written by R, check passes too and W reads
// back to the same database.
TEST(CheckPromiseTest, NoSheetTheToolWritesIsOneItMisreads) {
  std::vector<std::vector<std::string>> sample;
  for (const std::string& line : SplitLines(SampleFile("STATIONS.csv"))) {
    sample.push_back(FieldsOf(line));
  }
  // The bytes W stores: a cell's characters up to U+00FF, one byte each.
  const std::string labels[] = {"ICU\nBED 7", "ICU\r\nBED 7", "WARD 7, EAST",
                                "CAF\xC9",      "\xC9TAGE 2",    "ROOM\r7",
                                "  WARD",       "WARD 7  ",      "A&B <7>"};
  const std::string fills[] = {"12", "0012", "A", "AB", "online", "Online",
                               "routine", "private", "abc", "16CharLabelBlank"};
  std::mt19937 random(20261216);
  const auto pick = [&random](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  };
  int clean = 0, exceptions = 0;
  for (int n = 0; n < 300; ++n) {
    std::vector<std::vector<std::string>> rows = sample;
    switch (pick(5)) {
      case 0:  // A row deleted or cleared.
        rows.erase(rows.begin() + pick(rows.size()));
        break;
      case 1:  // A row copied below itself.
        rows.insert(rows.begin() + 1, rows[0]);
        break;
      case 2:  // A field retyped.
        rows[pick(rows.size())][kUserIdColumn + pick(10)] =
            fills[pick(std::size(fills))];
        break;
      default:  // A label typed with what a cell holds.
        rows[pick(rows.size())][kLabel1Column + pick(2)] =
            labels[pick(std::size(labels))];
        break;
    }
    std::string xml = HeaderRowXml();
    for (size_t k = 0; k < rows.size(); ++k) {
      xml += StationRowXml(static_cast<int>(k) + 2, rows[k]);
    }
    const Sheet workbook = ReadWorkbook(WorkbookWith(xml));
    if (!SheetFindings(workbook).empty()) continue;
    ++clean;
    std::string db;
    SilentImportReport silent;
    ImportStations(workbook, db, silent);
    std::ostringstream marks;
    std::string csv;
    ExportStations(db, csv, marks);
    const Sheet sheet = ReadCsv(csv);
    const std::vector<Finding> findings = SheetFindings(sheet);
    std::string again;
    ImportStations(sheet, again, silent);
    if (!findings.empty() || again != db) {
      ++exceptions;
      ADD_FAILURE() << "edit " << n << ": "
                    << (findings.empty() ? "W reads the CSV sheet otherwise"
                                         : FindingLine(findings[0]));
    }
  }
  std::cout << "300 edited workbooks: " << clean << " clean by check, "
            << exceptions << " misread in the CSV sheet R writes of them\n";
  EXPECT_EQ(exceptions, 0);
  EXPECT_GT(clean, 50);
}

}  // namespace
