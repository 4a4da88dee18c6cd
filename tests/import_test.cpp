// The one import: the tool's own sheets come back whole, a technician's
// edits are never taken for sorted columns, and W refuses exactly what
// check calls an error.

#include "import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "csvreader.h"
#include "findings.h"
#include "fixtures.h"
#include "sheetfile.h"

namespace {

// Random tables for a property: a thousand, but a hundred where the
// sanitizers make each some ten times as slow.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRandomTables = 100;
#else
constexpr int kRandomTables = 1000;
#endif

// What the import stores of a UserId of these four bytes: as the field
// rules make it, or "" where it takes the default.
std::string StoredUserId(const char (&id)[kUserIdSize + 1]) {
  const std::string typed =
      std::string(id, kUserIdSize)
          .substr(0, std::string(id, kUserIdSize).find('\0'));
  if (typed.empty()) return "";
  const std::string padded =
      std::string(kUserIdSize - typed.size(), '0') + typed;
  return std::all_of(padded.begin(), padded.end(), IsDigitOrLetter) ? padded
                                                                    : "";
}

// A database of any bytes in UserIds, labels and beds (but for `excluded`),
// valid statuses, any letters, every UserId that W stores unique and none
// that its default could be.
std::string RandomDatabase(std::mt19937& random, std::string_view excluded) {
  const auto byte = [&] {
    for (;;) {
      const char c = static_cast<char>(random() & 0xFF);
      if (excluded.find(c) == std::string_view::npos) return c;
    }
  };
  const auto letter_or_digit = [&] {
    constexpr std::string_view kChosen =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567";
    return kChosen[random() % kChosen.size()];
  };
  std::set<std::string> ids;
  std::string db;
  for (int index = 0; index < kRecordCount; ++index) {
    StationRecord r;
    r.StationNumber = static_cast<uint16_t>(index);
    r.Port = static_cast<uint8_t>(PortOf(index));
    r.PortPosition = static_cast<uint8_t>(PositionOf(index));
    for (;;) {
      const bool any = random() % 4 == 0;
      for (int i = 0; i < kUserIdSize; ++i) {
        r.UserId[i] = any ? byte() : letter_or_digit();
      }
      const std::string stored = StoredUserId(r.UserId);
      // None starts with '8', as a default does.
      if (stored.empty() || (stored[0] != '8' && ids.insert(stored).second)) {
        break;
      }
    }
    for (char* label : {r.Label1, r.Label2}) {
      const int length = static_cast<int>(random() % (kLabelSize + 1));
      for (int i = 0; i < kLabelSize; ++i) label[i] = i < length ? byte() : 0;
    }
    for (char* bed : {r.Bed1, r.Bed2}) {
      bed[0] = random() % 4 == 0 ? byte() : letter_or_digit();
    }
    r.OnLine = static_cast<uint8_t>(random() % 2);
    r.Priority = static_cast<uint8_t>(random() % 3);
    r.Privacy = static_cast<uint8_t>(random() % 2);
    r.PagingEnabled = static_cast<uint8_t>(random() % 2);
    r.LetterMask = static_cast<uint16_t>(random());
    db += BytesOf(r);
  }
  return db;
}

// Whether the sheet carries the station's every byte: its UserId and beds
// are what W takes as they stand, and no label is the token that stands
// for 16 spaces.
bool Carried(const StationRecord& r) {
  const auto is_token = [](const char* label) {
    return std::string_view(label) == kLabelBlankToken;
  };
  return StoredUserId(r.UserId) == std::string_view(r.UserId, kUserIdSize) &&
         IsDigitOrLetter(r.Bed1[0]) && IsDigitOrLetter(r.Bed2[0]) &&
         !is_token(r.Label1) && !is_token(r.Label2);
}

// Any database, exported and read back: no whole-sheet refusal, no stop,
// and every station the sheet can carry comes back byte for byte. The CSV
// sheet cannot carry a line end or a comma in a field.
TEST(ImportSheetTest, TheToolsOwnSheetsComeBackWhole) {
  struct Format {
    const char* file;
    std::string_view excluded;
  };
  const Format formats[] = {{"STATIONS.csv", std::string_view("\n\r,", 3)},
                            {"STATIONS.xlsx", ""}};
  for (const Format& format : formats) {
    std::mt19937 random(20261219);
    int stations = 0;
    for (int round = 0; round < kRandomTables; ++round) {
      const std::string db = RandomDatabase(random, format.excluded);
      std::ostringstream marks;
      const Sheet sheet =
          ParseSheet(format.file, SheetBytes(format.file, db, marks));
      ASSERT_EQ(sheet.refusal, "") << format.file << " round " << round;
      const Import import = ImportSheet(sheet);
      ASSERT_TRUE(import.stop.done()) << format.file << " round " << round
                                      << ": " << import.stop.lines()[0];
      for (int index = 0; index < kRecordCount; ++index) {
        StationRecord r;
        std::memcpy(static_cast<void*>(&r), db.data() + index * kRecordSize,
                    kRecordSize);
        if (!Carried(r)) continue;
        ++stations;
        ASSERT_EQ(import.db.substr(index * kRecordSize, kRecordSize),
                  BytesOf(r))
            << format.file << " round " << round << ", station " << index;
      }
    }
    // Most stations of a random table are ones the sheet carries.
    EXPECT_GT(stations, kRandomTables * kRecordCount / 3) << format.file;
  }
}

// A technician's edits of up to 30 stations (labels renamed or copied
// from another station, two stations' rows swapped, statuses changed,
// UserIds retyped) are never taken for columns sorted without columns 1
// and 2.
TEST(ImportSheetTest, EditsAreNeverTakenForSortedColumns) {
  const std::string db = SampleFile("STATIONS.DB");
  std::vector<std::vector<std::string>> sample;
  for (const std::string& line : SplitLines(SampleFile("STATIONS.csv"))) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (int column = 0; column < kFieldsPerLine; ++column) {
      const size_t end =
          column + 1 < kFieldsPerLine ? line.find(',', start) : line.size();
      fields.push_back(line.substr(start, end - start));
      start = end + 1;
    }
    sample.push_back(fields);
  }
  std::mt19937 random(512);
  const auto pick = [&](int n) { return static_cast<int>(random() % n); };
  const char* kTokens[][3] = {{"online", "offline"},
                              {"routine", "pers attn", "priority"},
                              {"non-private", "private"},
                              {"paging enabled", "paging disabled"}};
  const int kTokenCounts[] = {2, 3, 2, 2};
  int retyped = 0;
  for (int round = 0; round < kRandomTables; ++round) {
    auto rows = sample;
    for (int edited = 0, count = 1 + pick(30); edited < count;) {
      const int k = pick(kRecordCount);
      switch (pick(5)) {
        case 0: {  // A new label.
          std::string label;
          for (int i = 0, n = 1 + pick(16); i < n; ++i) {
            label += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 "[pick(37)];
          }
          rows[k][kLabel1Column + pick(2)] = label;
          ++edited;
          break;
        }
        case 1: {  // Another station's label.
          const int column = kLabel1Column + pick(2);
          rows[k][column] = sample[pick(kRecordCount)][column];
          ++edited;
          break;
        }
        case 2: {  // Two stations' rows swapped, but for their places.
          const int other = pick(kRecordCount);
          for (int column = kUserIdColumn; column < kFieldsPerLine; ++column) {
            std::swap(rows[k][column], rows[other][column]);
          }
          edited += 2;
          break;
        }
        case 3: {  // A status.
          const int status = pick(4);
          rows[k][kOnLineColumn + status] =
              kTokens[status][pick(kTokenCounts[status])];
          ++edited;
          break;
        }
        default: {  // A UserId retyped, unique.
          rows[k][kUserIdColumn] = "T" + std::to_string(100 + retyped++ % 900);
          ++edited;
          break;
        }
      }
    }
    std::string csv;
    for (const auto& row : rows) {
      for (int c = 0; c < kFieldsPerLine; ++c) {
        csv += row[c] + (c + 1 < kFieldsPerLine ? "," : "\r\n");
      }
    }
    const Sheet sheet = ReadCsv(csv);
    const Import import = ImportSheet(sheet);
    for (const Finding& finding : SheetFindings(sheet, import, db)) {
      ASSERT_NE(finding.kind, "moved")
          << "round " << round << ": " << FindingLine(finding);
    }
  }
}

// W refuses a sheet exactly where check finds an error, for each way a
// sheet is refused.
TEST(ImportSheetTest, WRefusesWhatCheckCallsAnError) {
  const std::string v = ValidSheet();
  const std::string cases[] = {
      v,
      EditLine(EditLine(v, 5, {{3, "ZZ01"}, {6, "A"}}), 9,
               {{3, "ZZ01"}, {7, "A"}}),
      EditLine(v, 7, {{4, "\"ICU, BAY 2\""}}),
      ReplaceLines(v, {{100, ""}}),
      EditLine(v, 3, {{1, "4"}}),
      SheetLines(400),
      "PORT,POS,ID,L1,L2,B1,B2,ON,PRIO,PRIV,PAGE,LETTERS\r\n" + v,
      EditLine(EditLine(v, 3, {{8, "\"online\""}}), 9, {{8, "\"online\""}}),
      EditLine(v, 3, {{4, "\"A\" WING"}, {8, "Online"}}),
  };
  for (const std::string& csv : cases) {
    const Sheet sheet = ReadCsv(csv);
    const Import import = ImportSheet(sheet);
    const std::vector<Finding> findings = SheetFindings(sheet, import);
    const bool error = std::any_of(findings.begin(), findings.end(),
                                   [](const Finding& f) { return f.error; });
    EXPECT_EQ(!import.stop.done(), error)
        << (findings.empty() ? "" : FindingLine(findings[0]));
  }
}

// The stop of a line that W would misread names its line and field.
TEST(ImportSheetTest, AQuotedFieldWithACommaStopsWAtItsLine) {
  const Import import =
      ImportSheet(ReadCsv(EditLine(ValidSheet(), 7, {{4, "\"ICU, BAY 2\""}})));
  EXPECT_EQ(import.stop.lines(),
            (std::vector<std::string>{
                "ERROR could not read STATIONS.csv file!",
                "Line 7 of STATIONS.csv: Label1 \"\\\"ICU, BAY 2\\\"\" is in "
                "double quotes and holds a comma, which W would read as the "
                "end of the field, and every field after it one column late: "
                "take the comma out, or keep this installation in "
                "STATIONS.xlsx.",
                "Program exiting to allow user to correct."}));
}

}  // namespace
