// Two technicians on one installation, in random sequences, on a disk in
// memory: each exports a sheet of either kind, edits it and imports it,
// between the other's steps, undos, restores and changes made to
// STATIONS.DB by the installation's own tool. After each import every
// field is what the merge table says of it (taken from the sheet where only
// the sheet changed it, kept where only STATIONS.DB did, refused where both
// did otherwise), so that no change is reverted without --as-is.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crc32.h"
#include "filesystems.h"
#include "fixtures.h"
#include "readstationsdb.h"
#include "restore.h"
#include "sheetfile.h"
#include "writestationsdb.h"
#include "writeworkbook.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kSequences = 60;  // Each some ten times as slow.
#else
constexpr int kSequences = 300;
#endif
constexpr int kStepsOfASequence = 12;

// The fields a technician edits, with the values an edit may give: each
// stored as typed, and no UserId, so that no edit makes a duplicate.
constexpr int kEditedColumns[] = {kLabel1Column,   kLabel2Column,
                                  kBed1Column,     kOnLineColumn,
                                  kPriorityColumn, kLetterColumn};

std::string FieldOf(std::string_view db, int station, int column) {
  return std::string(
      db.substr(size_t{kRecordSize} * station + kColumns[column].offset,
                kColumns[column].size));
}

void SetField(std::string& db, int station, int column,
              const std::string& bytes) {
  std::memcpy(
      db.data() + size_t{kRecordSize} * station + kColumns[column].offset,
      bytes.data(), kColumns[column].size);
}

class Technician {
 public:
  explicit Technician(std::string file) : file_(std::move(file)) {}
  const std::string& file() const { return file_; }
  bool has_sheet() const { return !base_.empty(); }
  const std::string& base() const { return base_; }
  const std::string& sheet() const { return sheet_; }

  // The export: the sheet is STATIONS.DB as it is, and so is its base.
  void Exported(const std::string& db) { base_ = sheet_ = db; }
  // An import that the tool took: the sheet's base is now the sheet.
  void Imported() { base_ = sheet_; }
  void Edit(int station, int column, const std::string& bytes) {
    SetField(sheet_, station, column, bytes);
  }
  // The sheet file, as a spreadsheet program saves an edited export: a
  // workbook carries the checksum of the database it was exported from.
  std::string SheetFile() const {
    std::ostringstream marks;
    if (IsWorkbookName(file_)) {
      WorkbookWriter writer(Crc32(0, exported_));
      ExportStations(sheet_, writer, marks);
      return writer.Finish();
    }
    return SheetBytes(file_, sheet_, marks);
  }
  void set_exported(const std::string& db) { exported_ = db; }

 private:
  std::string file_;
  std::string base_;      // What the sheet was made of, as the tool knows it.
  std::string sheet_;     // The records the sheet gives.
  std::string exported_;  // The database of the last export.
};

// How often each way of the merge table was met, over all sequences.
struct Met {
  int merges = 0;    // Imports of a sheet whose base was older.
  int refusals = 0;  // Of them, those refused for a conflict.
  int kept = 0;      // Imports that kept a newer field of STATIONS.DB.
};

class Sequence {
 public:
  Sequence(int number, std::mt19937& random, Met& met)
      : number_(number), random_(random), met_(met) {
    technicians_.emplace_back(Pick(0, 1) == 0 ? "tech1.csv" : "tech1.xlsx");
    technicians_.emplace_back(Pick(0, 1) == 0 ? "tech2.csv" : "tech2.xlsx");
    files_.Put(kDatabaseFile, ValidDatabase());
  }

  void Run() {
    UsingFileSystem using_files(files_);
    for (int step = 0; step < kStepsOfASequence && !testing::Test::HasFailure();
         ++step) {
      Technician& t = technicians_[static_cast<size_t>(Pick(0, 1))];
      switch (Pick(0, 9)) {
        case 0:
        case 1:
          Export(t);
          break;
        case 2:
        case 3:
        case 4:
          Edit(t);
          break;
        case 5:
        case 6:
          Import(t, /*as_is=*/false);
          break;
        case 7:
          if (Pick(0, 3) == 0) {
            Import(t, /*as_is=*/true);
          } else {
            Restore();
          }
          break;
        case 8:
          ChangeOutside();
          break;
        case 9:
          Edit(t);
          Import(t, /*as_is=*/false);
          break;
      }
    }
  }

 private:
  int Pick(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random_);
  }

  std::string Where(const char* step, const Technician& t) const {
    return "sequence " + std::to_string(number_) + ", " + step + " of " +
           t.file() + ", after: " + log_;
  }

  std::string Database() const { return files_.Get(kDatabaseFile).value(); }

  void Export(Technician& t) {
    std::ostringstream out;
    ASSERT_TRUE(ExportFiles(out, t.file()).done()) << Where("export", t);
    t.Exported(Database());
    t.set_exported(Database());
    log_ += " export " + t.file() + ";";
  }

  // One to three fields of one to three stations.
  void Edit(Technician& t) {
    if (!t.has_sheet()) Export(t);
    for (int n = Pick(1, 3); n > 0; --n) {
      const int station = Pick(0, 9);  // Few: so that edits meet.
      const int column = kEditedColumns[Pick(0, 5)];
      std::string bytes(kColumns[column].size, '\0');
      switch (column) {
        case kLabel1Column:
        case kLabel2Column:
          bytes.replace(0, 4, "E" + std::to_string(Pick(100, 999)));
          break;
        case kBed1Column:
          bytes[0] = static_cast<char>('A' + Pick(0, 3));
          break;
        case kOnLineColumn:
          bytes[0] = static_cast<char>(Pick(0, 1));
          break;
        case kPriorityColumn:
          bytes[0] = static_cast<char>(Pick(0, 2));
          break;
        default: {
          const uint16_t mask = static_cast<uint16_t>(Pick(0, 0xFFFF));
          std::memcpy(bytes.data(), &mask, 2);
          break;
        }
      }
      t.Edit(station, column, bytes);
    }
    files_.Put(t.file(), t.SheetFile());
    log_ += " edit " + t.file() + ";";
  }

  // The merge table, field by field: the database the import must leave,
  // or none where a field conflicts.
  static bool Expected(const std::string& sheet, const std::string& base,
                       const std::string& current, std::string& merged) {
    merged = current;
    for (int station = 0; station < kRecordCount; ++station) {
      for (int column = kUserIdColumn; column < kFieldsPerLine; ++column) {
        const std::string s = FieldOf(sheet, station, column);
        const std::string b = FieldOf(base, station, column);
        const std::string c = FieldOf(current, station, column);
        if (s == b || s == c) continue;
        if (c != b) return false;
        SetField(merged, station, column, s);
      }
    }
    return true;
  }

  void Import(Technician& t, bool as_is) {
    if (!t.has_sheet()) return;
    if (!files_.Get(t.file()).has_value()) files_.Put(t.file(), t.SheetFile());
    const std::string before = Database();
    std::string expected;
    const bool takes = as_is || Expected(t.sheet(), t.base(), before, expected);
    if (as_is) expected = t.sheet();
    if (!as_is && t.base() != before) {
      ++met_.merges;
      met_.refusals += !takes;
      met_.kept += takes && expected != t.sheet();
    }
    std::ostringstream out;
    ImportOptions options;
    options.as_is = as_is;
    const Status status = ImportFiles(out, t.file(), options);
    log_ +=
        std::string(as_is ? " import --as-is " : " import ") + t.file() + ";";
    ASSERT_EQ(status.done(), takes)
        << Where("import", t) << "\n"
        << out.str() << (status.done() ? "" : status.lines()[0]);
    if (!takes) {
      EXPECT_TRUE(Database() == before) << Where("refused import", t);
      return;
    }
    EXPECT_TRUE(Database() == expected) << Where("import", t) << out.str();
    t.Imported();
  }

  // undo, or restore of a version; then what the technicians' sheets were
  // made of is older than STATIONS.DB, and so merged.
  void Restore() {
    std::ostringstream out;
    RestoreVersion(out, Pick(0, 1) == 0 ? 0 : Pick(1, 3));
    log_ += " restore;";
  }

  // The installation's own tool changes a station.
  void ChangeOutside() {
    std::string db = Database();
    SetField(db, Pick(0, 9), kLabel2Column,
             "OUT" + std::to_string(Pick(10, 99)) + std::string(11, '\0'));
    files_.Put(kDatabaseFile, db);
    log_ += " outside;";
  }

  int number_;
  std::mt19937& random_;
  Met& met_;
  MemoryFileSystem files_;
  std::vector<Technician> technicians_;
  std::string log_;
};

TEST(MergeSequencesTest, NoImportRevertsAChangeItDidNotMake) {
  std::mt19937 random(32);
  Met met;
  for (int number = 0; number < kSequences && !HasFailure(); ++number) {
    Sequence(number, random, met).Run();
  }
  // The sequences meet every way of the table, many times.
  EXPECT_GT(met.merges, kSequences / 2);
  EXPECT_GE(met.refusals, kSequences / 30);
  EXPECT_GT(met.kept, kSequences / 5);
  std::printf("%d merges, %d refused for a conflict, %d keeping newer fields\n",
              met.merges, met.refusals, met.kept);
}

}  // namespace
