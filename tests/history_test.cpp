// The history in-process: a kept file is a hard link or a whole copy, a
// version appears whole or not at all, numbers are never given twice, the
// newest 50 stay, damage is found, and an export's sheet counts as edited
// only where W would write other stations from it.

#include "history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "csvreader.h"
#include "fixtures.h"
#include "keepsheet.h"
#include "process.h"
#include "readstationsdb.h"
#include "restore.h"
#include "stationrecord.h"
#include "store/newfile.h"
#include "temporaryname.h"
#include "writestationsdb.h"

namespace {

// The imports of the model-based runs are as the sheet stands.
const ImportOptions kAsIs = {.as_is = true};

namespace fs = std::filesystem;

// A fresh folder, the working directory while the test runs: the history
// lives beside STATIONS.DB in the working directory.
class HistoryTest : public testing::Test {
 public:
  explicit HistoryTest(const fs::path& base = fs::temp_directory_path())
      : previous_(fs::current_path()) {
    std::random_device random;
    dir_ = base / ("stationedit-history-" + std::to_string(random()));
    fs::create_directory(dir_);
    fs::current_path(dir_);
  }
  ~HistoryTest() override {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  static void Write(const fs::path& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string Read(const fs::path& name) {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
  // Overwrites the start of the file in place, as a program that writes
  // into it would.
  static void WriteInPlace(const fs::path& name, const std::string& bytes) {
    std::fstream(name, std::ios::binary | std::ios::in | std::ios::out)
        << bytes;
  }
  // The names in `folder`, sorted, but for the lock file that a live
  // replacer holds on Windows.
  static std::vector<std::string> Names(const fs::path& folder = ".") {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name != ".stationedit.lock") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // One step on STATIONS.DB as import, undo and restore take it: locked,
  // prepared, the old file kept, then (unless it is abandoned) committed.
  static void Step(const std::string& step, const std::string& bytes,
                   bool commit = true) {
    FileReplacer replacer(kDatabaseFile);
    ASSERT_EQ(replacer.Lock(), FileProblem::kNone);
    ASSERT_EQ(replacer.Prepare(), FileProblem::kNone);
    std::optional<FileBytes> old;
    ASSERT_TRUE(ReadReplacedDatabase(replacer, old).done());
    ASSERT_TRUE(KeepInHistory(
                    replacer, step,
                    old.has_value() ? std::optional(old->view()) : std::nullopt,
                    bytes)
                    .done());
    if (commit) {
      ASSERT_TRUE(replacer.Commit(bytes).done());
    }
  }

  static std::vector<Version> Versions() {
    HistoryList history;
    EXPECT_EQ(ReadHistory(history), FileProblem::kNone);
    return history.versions;
  }

  fs::path dir_, previous_;
};

// ValidDatabase() with the first label of station `index` changed.
std::string Edited(int index, char mark = '*') {
  std::string db = ValidDatabase();
  db[size_t{kRecordSize} * index + offsetof(StationRecord, Label1)] = mark;
  return db;
}

TEST_F(HistoryTest, KeptFileIsALinkWhereItCanBeAndNeverTakesAName) {
  Write("old", "old content");
  ASSERT_EQ(KeepFile(Files(), "old", "kept", nullptr), KeepResult::kLinked);
  // A link is the same file: a write into one shows in the other.
  WriteInPlace("old", "OLD");
  EXPECT_EQ(Read("kept"), "OLD content");

  Write("taken", "someone's");
  EXPECT_EQ(KeepFile(Files(), "old", "taken", nullptr), KeepResult::kTaken);
  EXPECT_EQ(Read("taken"), "someone's");

  FileProblem why = FileProblem::kNone;
  EXPECT_EQ(KeepFile(Files(), "missing", "kept2", &why), KeepResult::kFailed);
  EXPECT_EQ(why, FileProblem::kMissing);
  EXPECT_EQ(Names(), (std::vector<std::string>{"kept", "old", "taken"}));
}

// Another file system: no hard link can reach it, so the file is copied,
// and it appears only whole.
TEST_F(HistoryTest, KeptFileIsAWholeCopyWhereNoLinkCanBeMade) {
  const fs::path other = "/dev/shm";
  std::error_code error;
  if (!fs::is_directory(other, error)) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const fs::path source =
      other / ("stationedit-history-" + dir_.filename().string());
  Write(source, ValidDatabase());
  const KeepResult result = KeepFile(Files(), source.string(), "kept", nullptr);
  const KeepResult again = KeepFile(Files(), source.string(), "kept", nullptr);
  WriteInPlace(source, "changed after");
  const std::string kept = Read("kept");
  fs::remove(source);
  if (result == KeepResult::kLinked) {
    GTEST_SKIP() << "/dev/shm is on the same file system here";
  }
  EXPECT_EQ(result, KeepResult::kCopied);
  EXPECT_EQ(again, KeepResult::kTaken);
  EXPECT_EQ(kept, ValidDatabase());
  EXPECT_EQ(Names(), std::vector<std::string>{"kept"});
}

TEST_F(HistoryTest, NewFileAppearsWholeAndNeverReplacesOne) {
  EXPECT_EQ(WriteNewFile(Files(), "step.txt", "first\n"), FileProblem::kNone);
  EXPECT_EQ(WriteNewFile(Files(), "step.txt", "second\n"),
            FileProblem::kExists);
  EXPECT_EQ(Read("step.txt"), "first\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"step.txt"});
}

// Each step that changes the database keeps the one it replaces, numbered
// on; what a step's version tells and holds is what it was and replaced.
TEST_F(HistoryTest, StepsKeepWhatTheyReplaceAndTellWhatTheyChanged) {
  // No database yet: nothing to keep, and no folder is made.
  Step("import STATIONS.csv", ValidDatabase());
  EXPECT_EQ(Names(), std::vector<std::string>{"STATIONS.DB"});

  Step("import STATIONS.csv", Edited(3));
  Step("import North.xlsx", Edited(3));  // Changes no byte: keeps nothing.
  std::string two = Edited(3);
  two[size_t{kRecordSize} * 511 + offsetof(StationRecord, Bed1)] = 'Z';
  Step("undo", two);
  Step("restore 1", "short");

  const std::vector<Version> versions = Versions();
  ASSERT_EQ(versions.size(), 3u);
  const struct {
    int number;
    const char* step;
    int changed;
    std::string db;
  } expected[] = {{3, "restore 1", 512, two},
                  {2, "undo", 1, Edited(3)},
                  {1, "import STATIONS.csv", 1, ValidDatabase()}};
  for (size_t i = 0; i < versions.size(); ++i) {
    const Version& v = versions[i];
    EXPECT_EQ(v.number, expected[i].number);
    EXPECT_EQ(v.step, expected[i].step);
    EXPECT_EQ(v.changed, expected[i].changed) << v.step;
    EXPECT_EQ(v.user, UserName());
    EXPECT_EQ(v.computer, ComputerName());
    EXPECT_EQ(v.time.size(), 19u) << v.time;
    EXPECT_EQ(v.damage, "") << v.step;
    std::string db;
    EXPECT_EQ(VersionDatabase(v, db), "") << v.step;
    EXPECT_EQ(db, expected[i].db) << v.step;
  }
  // A short database replaced later is kept too, but never to be put back.
  Step("import STATIONS.csv", ValidDatabase());
  EXPECT_EQ(Versions().front().damage, "0004.DB holds 5 bytes, not 100,352");
}

// A step that stops before its commit (a refusal, an interrupt) leaves no
// version, no file of its own, and no folder it made.
TEST_F(HistoryTest, StepThatNeverCommitsLeavesNothing) {
  Write("STATIONS.DB", ValidDatabase());
  Step("import STATIONS.csv", Edited(1), /*commit=*/false);
  EXPECT_EQ(Names(), std::vector<std::string>{"STATIONS.DB"});
  EXPECT_EQ(Read("STATIONS.DB"), ValidDatabase());

  Step("import STATIONS.csv", Edited(1));
  Step("import STATIONS.csv", Edited(2), /*commit=*/false);
  EXPECT_EQ(Names(kHistoryFolder),
            (std::vector<std::string>{"0001.DB", "0001.txt"}));
}

// What killed runs leave (a kept database without its step, a temporary
// file) is swept by the next step, which numbers on past them.
TEST_F(HistoryTest, LeftoversOfEndedRunsAreSwept) {
  Write("STATIONS.DB", ValidDatabase());
  Step("import STATIONS.csv", Edited(1));
  Write(fs::path(kHistoryFolder) / "0002.DB", "a run was killed here");
  Write(fs::path(kHistoryFolder) / ".0002.txt.stationedit-Ab3xYz-00000000",
        "not ours: its check is wrong");
  const std::string stale = TemporaryName("0002.txt", 12345);
  Write(fs::path(kHistoryFolder) / stale, "step: half written");
  Step("import STATIONS.csv", Edited(2));
  EXPECT_EQ(
      Names(kHistoryFolder),
      (std::vector<std::string>{".0002.txt.stationedit-Ab3xYz-00000000",
                                "0001.DB", "0001.txt", "0002.DB", "0002.txt"}));
  EXPECT_EQ(Read(fs::path(kHistoryFolder) / "0002.DB"), Edited(1));
}

// The newest 50 versions stay, under the numbers they were given.
TEST_F(HistoryTest, OnlyTheNewestFiftyVersionsStay) {
  Write("STATIONS.DB", Edited(0, 'A'));
  for (int step = 1; step <= 53; ++step) {
    Step("import STATIONS.csv",
         Edited(step % 2, static_cast<char>('A' + step)));
  }
  const std::vector<Version> versions = Versions();
  ASSERT_EQ(versions.size(), 50u);
  EXPECT_EQ(versions.front().number, 53);
  EXPECT_EQ(versions.back().number, 4);
  for (const Version& v : versions) {
    std::string db;
    EXPECT_EQ(VersionDatabase(v, db), "") << v.number;
    // Version N holds what step N - 1 wrote.
    EXPECT_EQ(db,
              Edited((v.number - 1) % 2, static_cast<char>('A' + v.number - 1)))
        << v.number;
  }
  EXPECT_EQ(Names(kHistoryFolder).size(), 100u);
}

// A damaged version is told with its cause and its database is never
// handed out. The list finds all but a changed byte by a look at the files;
// the checksum finds that where the database is read.
TEST_F(HistoryTest, DamagedVersionsAreFound) {
  const fs::path db = fs::path(kHistoryFolder) / "0001.DB";
  const fs::path step = fs::path(kHistoryFolder) / "0001.txt";
  const struct {
    const char* name;
    void (*damage)(const fs::path& db, const fs::path& step);
    std::string text;
    bool listed;  // Found by the list, without reading the database.
  } cases[] = {
      {"cut short",
       [](const fs::path& db, const fs::path&) { fs::resize_file(db, 4096); },
       "0001.DB holds 4,096 bytes, not 100,352", true},
      {"longer",
       [](const fs::path& db, const fs::path&) {
         std::ofstream(db, std::ios::binary | std::ios::app) << "x";
       },
       "0001.DB holds more than 100,352 bytes", true},
      {"a byte changed",
       [](const fs::path& db, const fs::path&) { WriteInPlace(db, "X"); },
       "0001.DB is not the file that was kept: it has been changed", false},
      {"missing", [](const fs::path& db, const fs::path&) { fs::remove(db); },
       "0001.DB is missing", true},
      {"a folder in its place",
       [](const fs::path& db, const fs::path&) {
         fs::remove(db);
         fs::create_directory(db);
       },
       "0001.DB is a folder, not a file", true},
      {"step cut short",
       [](const fs::path&, const fs::path& step) {
         fs::resize_file(step, fs::file_size(step) - 1);
       },
       "0001.txt is not as stationedit wrote it", true},
      {"step of something else",
       [](const fs::path&, const fs::path& step) {
         Write(step, "shopping list\n");
       },
       "0001.txt is not as stationedit wrote it", true},
  };
  for (const auto& c : cases) {
    Write("STATIONS.DB", ValidDatabase());
    Step("import STATIONS.csv", Edited(1));
    c.damage(db, step);
    const std::vector<Version> versions = Versions();
    ASSERT_EQ(versions.size(), 1u) << c.name;
    std::string bytes;
    const std::string read = VersionDatabase(versions[0], bytes);
    EXPECT_EQ(versions[0].damage, c.listed ? c.text : "") << c.name;
    EXPECT_EQ(versions[0].damage.empty() ? read : versions[0].damage, c.text)
        << c.name;
    EXPECT_NE(read, "") << c.name;
    fs::remove_all(kHistoryFolder);
  }
}

TEST(ChangedStationsTest, CountsRecordsThatDifferOrAreMissing) {
  const std::string db = ValidDatabase();
  EXPECT_EQ(ChangedStations(db, db), 0);
  EXPECT_EQ(ChangedStations(db, Edited(7)), 1);
  EXPECT_EQ(ChangedStations(db.substr(0, kRecordSize * 10 + 5), db), 502);
  EXPECT_EQ(ChangedStations("", db), 512);
}

TEST(WithCommasTest, GroupsThreeDigits) {
  EXPECT_EQ(WithCommas(0), "0");
  EXPECT_EQ(WithCommas(999), "999");
  EXPECT_EQ(WithCommas(4096), "4,096");
  EXPECT_EQ(WithCommas(100352), "100,352");
  EXPECT_EQ(WithCommas(1234567), "1,234,567");
}

// A database of random stations that an export writes as a sheet W reads:
// fields of letters, digits, spaces, commas, line feeds and NUL bytes,
// status bytes without a token, any letters, any fixed values.
std::string RandomDatabase(std::mt19937& random) {
  static constexpr std::string_view kText = "ABCZabz0189 ,\n\0\0\0\0";
  std::uniform_int_distribution<size_t> text(0, kText.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string db = ValidDatabase();
  for (size_t at = 0; at < db.size(); at += kRecordSize) {
    for (size_t i = offsetof(StationRecord, UserId);
         i < offsetof(StationRecord, OnLine); ++i) {
      db[at + i] = kText[text(random)];
    }
    for (size_t i = offsetof(StationRecord, OnLine); i < kRecordSize; ++i) {
      db[at + i] = static_cast<char>(byte(random) % (i < 52 ? 5 : 256));
    }
  }
  return db;
}

std::string WithLineFeeds(std::string text) {
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) {
    text.erase(at, 1);
  }
  return text;
}

// An export over a sheet of the same stations in other bytes (line feeds
// alone, as Calc saves; the lines sorted) says nothing, whatever the
// database holds; over one with an edit it keeps it and counts the edit.
TEST_F(HistoryTest, ExportCountsOnlyEditsNeverImported) {
  std::mt19937 random(22);
  for (int round = 0; round < 20; ++round) {
    std::string db = round == 0 ? ValidDatabase() : RandomDatabase(random);
    // Station 7 plain, so that its edit below moves no line.
    db.replace(size_t{kRecordSize} * 6, kRecordSize,
               ValidDatabase().substr(size_t{kRecordSize} * 6, kRecordSize));
    Write(kDatabaseFile, db);
    std::ostringstream marks;
    std::string csv, edited;
    ExportStations(db, csv, marks);
    // The sheet of another database, whose station 7 has another UserId.
    std::string other = db;
    other.replace(size_t{kRecordSize} * 6 + offsetof(StationRecord, UserId), 4,
                  "Q7Q7");
    ExportStations(other, edited, marks);
    ASSERT_EQ(ReadCsv(csv).refusal, "") << round;
    const std::string same = WithLineFeeds(csv);
    ASSERT_NE(same, csv);
    for (const std::string& old : {same, WithLineFeeds(edited)}) {
      Write(kSheetFile, old);
      std::ostringstream out;
      ASSERT_TRUE(ExportFiles(out, kSheetFile).done()) << round;
      // Labels that the CSV sheet cannot carry are told too, on lines of
      // their own.
      const bool kept = out.str().find("The previous ") != std::string::npos;
      EXPECT_EQ(kept, old != same) << round;
      if (old != same) {
        EXPECT_NE(out.str().find(KeptSheetLine(kSheetFile, 1)),
                  std::string::npos)
            << round;
      }
      EXPECT_EQ(Read(kSheetFile), csv) << round;
    }
    fs::remove_all(kHistoryFolder);
  }
  // Sorted: each line still names its station.
  std::vector<std::string> lines = SplitLines(ValidSheet());
  std::reverse(lines.begin(), lines.end());
  std::string reversed;
  for (const std::string& line : lines) reversed += line + "\r\n";
  EXPECT_EQ(UnimportedStations(ReadCsv(reversed), ReadCsv(ValidSheet())), 0);
  EXPECT_EQ(UnimportedStations(ReadCsv(EditLine(reversed, 9, {{6, "Z"}})),
                               ReadCsv(ValidSheet())),
            1);
}

// What W writes from `sheet`.
std::string ImportOf(const std::string& sheet) {
  std::string db;
  SilentImportReport silent;
  ImportStations(ReadCsv(sheet), db, silent);
  return db;
}

std::string CsvOf(const std::string& db) {
  std::string csv;
  std::ostringstream marks;
  ExportStations(db, csv, marks);
  return csv;
}

// "0007": a number as the history's names carry it.
std::string Numbered(int number) {
  const std::string digits = std::to_string(number);
  return std::string(4 - std::min<size_t>(digits.size(), 4), '0') + digits;
}

// One random sequence of the tool's steps on the files of the working
// directory, as the commands take them (export, import, undo, restore N),
// with edits of the sheet between them and imports at once, each held to a
// model of the versions the history must keep.
class Sequence {
 public:
  Sequence(int number, std::mt19937& random)
      : number_(number), random_(random) {
    current_ = ValidDatabase();
    std::ofstream(kDatabaseFile, std::ios::binary) << current_;
  }

  void RandomStep() {
    switch (Pick(0, 6)) {
      case 0:
        Export();
        break;
      case 1:
      case 2:
        Edit();
        break;
      case 3:
        Import();
        break;
      case 4:
        Restore(Pick(0, 1) == 0
                    ? 0
                    : Pick(1, std::max(static_cast<int>(versions_.size()), 1)));
        break;
      case 5:
        RunsAtOnce();
        break;
      case 6:
        Edit();
        Import();
        break;
    }
  }

  // The versions kept are the model's, and restore puts back each, newest
  // to oldest, byte for byte.
  void WalkBack() {
    HistoryList history;
    ASSERT_EQ(ReadHistory(history), FileProblem::kNone);
    const std::vector<Version>& versions = history.versions;
    ASSERT_EQ(versions.size(), versions_.size()) << Where("the walk back");
    for (const Version& v : versions) {
      EXPECT_EQ(v.damage, "") << Where("the walk back");
    }
    for (int n = static_cast<int>(versions_.size()); n >= 1; --n) {
      std::ostringstream out;
      EXPECT_TRUE(RestoreVersion(out, n).done()) << Where("restore");
      EXPECT_TRUE(Database() == versions_[n - 1])
          << Where("restore") << " " << n;
    }
  }

  size_t versions() const { return versions_.size(); }

 private:
  int Pick(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random_);
  }

  std::string Where(const char* step) const {
    return "sequence " + std::to_string(number_) + ", " + step;
  }

  static std::string Database() { return HistoryTest::Read(kDatabaseFile); }

  // The model's replace: the old database is kept, unless nothing changes.
  void Replace(std::string db) {
    if (db == current_) return;
    versions_.push_back(current_);
    current_ = std::move(db);
  }

  void Export() {
    const bool edited =
        !sheet_.empty() && ImportOf(sheet_) != ImportOf(CsvOf(current_));
    std::ostringstream out;
    ASSERT_TRUE(ExportFiles(out, kSheetFile).done()) << Where("export");
    EXPECT_EQ(out.str().find("held changes") != std::string::npos, edited)
        << Where("export");
    if (edited) {
      ++sheets_;
      EXPECT_TRUE(HistoryTest::Read(std::string(kHistoryFolder) + "/sheet-" +
                                    Numbered(sheets_) + "-STATIONS.csv") ==
                  sheet_)
          << Where("export");
    }
    sheet_ = HistoryTest::Read(kSheetFile);
  }

  // One to three stations edited: a UserId, a label, a bed or the letters
  // (a UserId or a bed may make a duplicate, which W refuses).
  void Edit() {
    if (sheet_.empty()) sheet_ = CsvOf(current_);
    for (int n = Pick(1, 3); n > 0; --n) {
      static const int kColumns[] = {3, 4, 5, 6, 12};
      const int column = kColumns[Pick(0, 4)];
      const int length = column == 6 ? 1 : column == 3 ? 4 : Pick(0, 16);
      std::string text;
      for (int i = 0; i < length; ++i) {
        text += static_cast<char>('A' + Pick(0, column == 12 ? 15 : 25));
      }
      sheet_ = EditLine(sheet_, Pick(1, kRecordCount), {{column, text}});
    }
    HistoryTest::Write(kSheetFile, sheet_);
  }

  void Import() {
    if (sheet_.empty()) Export();
    std::ostringstream out;
    const bool refused = !UserIdCheck(ReadCsv(sheet_)).done();
    // As it stands: the model is of the history's versions, not of merges.
    EXPECT_EQ(ImportFiles(out, kSheetFile, kAsIs).done(), !refused)
        << Where("import") << out.str();
    // A refused sheet (a duplicate) changes nothing.
    if (!refused) Replace(ImportOf(sheet_));
    EXPECT_TRUE(Database() == current_) << Where("import");
  }

  // undo (0) or restore `number`.
  void Restore(int number) {
    std::ostringstream out;
    const bool done = RestoreVersion(out, number).done();
    EXPECT_EQ(done, !versions_.empty()) << Where("undo or restore");
    if (done) {
      Replace(versions_[number == 0 ? versions_.size() - 1 : number - 1]);
    }
    EXPECT_TRUE(Database() == current_) << Where("undo or restore");
  }

  // Two or three imports at once, each of a sheet of its own with another
  // edit: the lock puts them in some order, and each keeps the database
  // the one before it wrote; none twice, none lost.
  void RunsAtOnce() {
    const int count = Pick(2, 3);
    ++rounds_;
    const std::string base = CsvOf(current_);
    std::set<std::string> expected = {current_};
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      const std::string sheet = EditLine(
          base, Pick(1, kRecordCount),
          {{4, "RUN " + std::to_string(rounds_) + "." + std::to_string(i)}});
      // GCC 12 at -O3 takes the one-character literal put before a new string
      // here for a copy that may overlap; it cannot (the literal is no part of
      // the string): a false -Wrestrict, silenced for this line alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
      names.push_back("N" + std::to_string(i) + ".csv");
#pragma GCC diagnostic pop
      HistoryTest::Write(names.back(), sheet);
      expected.insert(ImportOf(sheet));
    }
    std::vector<char> done(count, false);
    std::vector<std::thread> runs;
    for (int i = 0; i < count; ++i) {
      runs.emplace_back([&done, &names, i] {
        std::ostringstream out;
        done[i] = ImportFiles(out, names[i], kAsIs).done();
      });
    }
    for (std::thread& run : runs) run.join();
    EXPECT_EQ(done, std::vector<char>(count, true)) << Where("runs at once");
    // The order is the lock's: read it off the history, then hold it to
    // the model.
    std::set<std::string> found = {Database()};
    std::vector<std::string> kept;
    for (int i = 1; i <= count; ++i) {
      kept.push_back(HistoryTest::Read(
          std::string(kHistoryFolder) + "/" +
          Numbered(static_cast<int>(versions_.size()) + i) + ".DB"));
      found.insert(kept.back());
    }
    EXPECT_TRUE(kept.front() == current_) << Where("runs at once");
    EXPECT_TRUE(found == expected) << Where("runs at once");
    versions_.insert(versions_.end(), kept.begin(), kept.end());
    current_ = Database();
  }

  int number_;
  std::mt19937& random_;
  std::string current_;
  std::string sheet_;  // What STATIONS.csv holds; empty before an export.
  std::vector<std::string> versions_;  // The model: version N at N - 1.
  int sheets_ = 0;
  int rounds_ = 0;
};

// The sequences try the history's rules, not the disk: they run where a
// sync costs nothing (Linux's /dev/shm, in memory, which Wine shows as
// Z:\dev\shm) where there is such a place, as their thousands of replaces
// would otherwise wait on the disk for most of a minute.
class HistorySequencesTest : public HistoryTest {
 protected:
  HistorySequencesTest() : HistoryTest(InMemory()) {}
  static fs::path InMemory() {
    for (const char* folder : {"/dev/shm", "Z:/dev/shm"}) {
      std::error_code error;
      if (fs::is_directory(folder, error)) return folder;
    }
    return fs::temp_directory_path();
  }
};

// 200 random sequences of export, edits, import, undo, restore and imports
// at once; after each, walking back with restore reaches every earlier
// database byte for byte, and no version is lost.
TEST_F(HistorySequencesTest, RandomSequencesLoseNoVersion) {
  std::mt19937 random(2201);
  size_t kept = 0;
  for (int number = 1; number <= 200; ++number) {
    {
      Sequence sequence(number, random);
      // Few enough steps that the walk back stays within the 50 kept.
      const int steps = std::uniform_int_distribution<int>(3, 8)(random);
      for (int step = 0; step < steps && !HasFatalFailure(); ++step) {
        sequence.RandomStep();
      }
      if (HasFatalFailure()) return;
      sequence.WalkBack();
      kept += sequence.versions();
    }
    for (const auto& entry : fs::directory_iterator(".")) {
      fs::remove_all(entry.path());
    }
  }
  std::cout << "versions kept and put back: " << kept << ", none lost\n";
}

}  // namespace
