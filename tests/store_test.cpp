// The store over an in-memory disk: every write, link, rename and sync of
// W, import, undo, restore and the export's keep made to fail in turn, and
// a power cut after every call, each leaving the old state or the new one,
// whole; the order of syncs and renames on the real disk; what reading the
// history back opens; and the history's names and neighbours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "filesystems.h"
#include "fixtures.h"
#include "history.h"
#include "historycommand.h"
#include "readstationsdb.h"
#include "restore.h"
#include "stationrecord.h"
#include "store/historynames.h"
#include "temporaryname.h"
#include "writestationsdb.h"

namespace {

const std::string kExiting = "Program exiting to allow user to correct.";

// ValidDatabase() with the first label of station `index` changed.
std::string Edited(int index, char mark = '*') {
  std::string db = ValidDatabase();
  db[size_t{kRecordSize} * index + offsetof(StationRecord, Label1)] = mark;
  return db;
}

std::string CsvOf(const std::string& db) {
  std::string csv;
  std::ostringstream marks;
  ExportStations(db, csv, marks);
  return csv;
}

// One run of the tool on the disk `files`: its stop (or done) and what it
// said.
struct Outcome {
  Status status = Status::Done();
  std::string out;
};

// A step of the tool, and what it leaves: the database (or, for the
// export, the sheet) before and after, and whether it keeps the one it
// replaces in the history.
struct Operation {
  const char* name;
  void (*set_up)(MemoryFileSystem& files);
  Status (*run)(std::ostream& out);
  const char* replaced;  // The file it replaces.
  std::string before, after;
};

// An installation whose history holds two versions, made by the tool
// itself: ValidDatabase(), then Edited(1), then Edited(2) in STATIONS.DB.
void WithTwoVersions(MemoryFileSystem& files) {
  UsingFileSystem using_files(files);
  files.Put(kDatabaseFile, ValidDatabase());
  for (int i = 1; i <= 2; ++i) {
    files.Put("sheets/step.csv", CsvOf(Edited(i)));
    std::ostringstream out;
    ASSERT_TRUE(ImportFiles(out, "sheets/step.csv").done());
  }
  files.Reboot();  // All of it on the disk.
}

const Operation kOperations[] = {
    {"W (the first version)",
     [](MemoryFileSystem& files) {
       files.Put(kDatabaseFile, ValidDatabase());
       files.Put(kSheetFile, CsvOf(Edited(5)));
     },
     [](std::ostream& out) { return ImportFiles(out, kSheetFile); },
     kDatabaseFile, ValidDatabase(), Edited(5)},
    {"import of a sheet elsewhere",
     [](MemoryFileSystem& files) {
       WithTwoVersions(files);
       files.Put("sheets/North.csv", CsvOf(Edited(7)));
     },
     [](std::ostream& out) { return ImportFiles(out, "sheets/North.csv"); },
     kDatabaseFile, Edited(2), Edited(7)},
    {"undo", WithTwoVersions,
     [](std::ostream& out) { return RestoreVersion(out, 0); }, kDatabaseFile,
     Edited(2), Edited(1)},
    {"restore 1", WithTwoVersions,
     [](std::ostream& out) { return RestoreVersion(out, 1); }, kDatabaseFile,
     Edited(2), ValidDatabase()},
    {"the export's keep",
     [](MemoryFileSystem& files) {
       files.Put(kDatabaseFile, ValidDatabase());
       files.Put(kSheetFile, CsvOf(Edited(9)));
     },
     [](std::ostream& out) { return ExportFiles(out, kSheetFile); }, kSheetFile,
     CsvOf(Edited(9)), CsvOf(ValidDatabase())},
};

Outcome RunOn(MemoryFileSystem& files, const Operation& operation) {
  UsingFileSystem using_files(files);
  std::ostringstream out;
  Outcome run;
  run.status = operation.run(out);
  run.out = out.str();
  return run;
}

HistoryList HistoryOf(MemoryFileSystem& files) {
  UsingFileSystem using_files(files);
  HistoryList history;
  EXPECT_EQ(ReadHistory(history), FileProblem::kNone);
  return history;
}

// Every version of the history reads whole, its database as it was kept.
void ExpectWhole(MemoryFileSystem& files, const HistoryList& history,
                 const std::string& where) {
  UsingFileSystem using_files(files);
  for (const Version& version : history.versions) {
    std::string db;
    EXPECT_EQ(version.damage, "") << where;
    EXPECT_EQ(VersionDatabase(version, db), "") << where;
  }
  for (const KeptSheet& sheet : history.sheets) {
    EXPECT_TRUE(sheet.recorded) << where;
    EXPECT_EQ(sheet.damage, "") << where;
  }
  EXPECT_TRUE(history.unfit.empty()) << where;
}

std::vector<std::string> Temporaries(const MemoryFileSystem& files) {
  std::vector<std::string> found;
  for (const std::string& name : files.Names(".", true)) {
    const size_t slash = name.rfind('/');
    if (name[slash == std::string::npos ? 0 : slash + 1] == '.') {
      found.push_back(name);
    }
  }
  return found;
}

// A power cut after each call of each step: the replaced file is the old
// one or the new one, whole; the history reads whole and holds the
// replaced file exactly where the new one is in place; and the next run
// finds nothing of the cut step's left behind.
TEST(StoreCrashTest, EveryCallCutShortLeavesTheOldStateOrTheNew) {
  for (const Operation& operation : kOperations) {
    MemoryFileSystem clean;
    operation.set_up(clean);
    const int kept_before = static_cast<int>(HistoryOf(clean).versions.size() +
                                             HistoryOf(clean).sheets.size());
    const int calls = [&] {
      MemoryFileSystem files;
      operation.set_up(files);
      EXPECT_TRUE(RunOn(files, operation).status.done()) << operation.name;
      return files.calls();
    }();
    for (int cut = 0; cut <= calls; ++cut) {
      const std::string where = std::string(operation.name) +
                                ", cut after call " + std::to_string(cut) +
                                " of " + std::to_string(calls);
      MemoryFileSystem files;
      operation.set_up(files);
      files.CrashAfter(cut);
      const std::vector<std::string> trace = [&] {
        RunOn(files, operation);
        return files.trace();
      }();
      files.Reboot();
      const std::optional<std::string> replaced = files.Get(operation.replaced);
      ASSERT_TRUE(replaced.has_value()) << where;
      const bool done = *replaced == operation.after;
      EXPECT_TRUE(done || *replaced == operation.before) << where;
      const HistoryList history = HistoryOf(files);
      ExpectWhole(files, history, where);
      const int kept =
          static_cast<int>(history.versions.size() + history.sheets.size()) -
          kept_before;
      // Nothing is replaced that is not kept; a keep may outlive a step
      // cut short before its rename.
      EXPECT_TRUE(kept == 1 || (!done && kept == 0)) << where;
      if (kept == 1 && !history.versions.empty() &&
          std::string(operation.replaced) == kDatabaseFile) {
        std::string db;
        UsingFileSystem using_files(files);
        VersionDatabase(history.versions.front(), db);
        EXPECT_TRUE(db == operation.before) << where;
      }
      // The next runs sweep what the cut left and go on.
      files.Put("sheets/next.csv", CsvOf(Edited(11)));
      {
        UsingFileSystem using_files(files);
        std::ostringstream out;
        EXPECT_TRUE(ImportFiles(out, "sheets/next.csv").done()) << where;
        EXPECT_TRUE(ExportFiles(out, kSheetFile).done()) << where;
      }
      EXPECT_EQ(Temporaries(files), std::vector<std::string>()) << where;
      ExpectWhole(files, HistoryOf(files), where);
      if (HasFailure()) {
        for (const std::string& line : trace) std::cout << line << "\n";
        return;
      }
    }
  }
}

// What a step ends in when a call fails: done all the same, or one of the
// stops that name it, before or after the export has kept its sheet.
enum class Ends {
  kDone,
  kCannotWrite,  // "ERROR could not write FILE file!", no cause known.
  kWriteFull,    // The same, its disk full.
  kCannotKeep,   // "ERROR could not keep the previous FILE file in ...".
  kKeepFull,     // The same, the history's disk full.
  kKeepRefused,  // The same, the history may not be written.
  kKeptThenCannotWrite,  // The export kept its sheet, then could not write.
  kKeptThenWriteFull,
};

std::vector<std::string> StopLines(Ends ends, const std::string& file) {
  const std::string keep = "ERROR could not keep the previous " + file +
                           " file in STATIONS.history!";
  const std::string write = "ERROR could not write " + file + " file!";
  const std::string verify =
      "Verify that file is in same directory with program.";
  switch (ends) {
    case Ends::kDone:
      return {};
    case Ends::kCannotWrite:
    case Ends::kKeptThenCannotWrite:
      return {write, verify, kExiting};
    case Ends::kWriteFull:
    case Ends::kKeptThenWriteFull:
      return {
          write,
          "The disk of " + file + " is full: make room on it, then try again.",
          kExiting};
    case Ends::kCannotKeep:
      return {keep,
              "Nothing was changed. Make sure that STATIONS.history can be "
              "written, then try again.",
              kExiting};
    case Ends::kKeepFull:
      return {keep,
              "The disk of STATIONS.history is full: make room on it, then "
              "try again.",
              kExiting};
    case Ends::kKeepRefused:
      return {keep,
              "You may not change STATIONS.history: ask for the right to, "
              "then try again.",
              kExiting};
  }
  return {};
}

const Operation& OperationNamed(const std::string& name) {
  for (const Operation& operation : kOperations) {
    if (operation.name == name) return operation;
  }
  ADD_FAILURE() << name;
  return kOperations[0];
}

// Each call of a kind made to fail in turn: the `nth` call of `call`
// fails with `problem` and the step ends as `ends[nth - 1]` says (there
// are as many such calls as it has entries). Done, the new file is in
// place and the old one kept; stopped, every file is as it was but for a
// sheet the export kept before, and nothing of the step's own is left.
TEST(StoreFaultTest, EachFailingCallEndsInTheOldStateWithItsCauseNamed) {
  using enum Ends;
  const std::vector<std::string> kKeeps = {"undo", "restore 1"};
  const struct {
    std::vector<std::string> operations;
    bool links_refused;  // The file system has no hard links: copies.
    Call call;
    FileProblem problem;
    std::vector<Ends> ends;
  } rows[] = {
      // clang-format off
      // The first version: the history is made, and its name synced. The
      // sheet's base is written last, once the step is done: a call of
      // that which fails leaves the step done, and no base.
      {{"W (the first version)"}, false, Call::kCreate, FileProblem::kOther,
       {kCannotWrite, kCannotKeep, kDone}},
      {{"W (the first version)"}, false, Call::kWrite, FileProblem::kDiskFull,
       {kWriteFull, kKeepFull, kDone, kDone}},
      // The record is made, and synced, before the new database is synced.
      {{"W (the first version)"}, false, Call::kSync, FileProblem::kOther,
       {kCannotKeep, kCannotWrite}},
      {{"W (the first version)"}, false, Call::kRename, FileProblem::kOther,
       {kCannotKeep, kCannotWrite, kDone}},
      {{"W (the first version)"}, false, Call::kSyncFolder, FileProblem::kOther,
       {kCannotKeep, kCannotKeep, kDone}},
      {{"W (the first version)"}, false, Call::kMakeFolder,
       FileProblem::kNoPermission, {kKeepRefused, kDone}},
      {{"W (the first version)"}, false, Call::kLink, FileProblem::kOther,
       {kDone}},
      // No hard links: the old database is copied, 64 KiB a write.
      {{"W (the first version)"}, true, Call::kWrite, FileProblem::kDiskFull,
       {kKeepFull, kKeepFull, kWriteFull, kKeepFull, kDone, kDone}},
      // A history that is there.
      {{"import of a sheet elsewhere"}, false, Call::kCreate,
       FileProblem::kOther, {kCannotWrite, kCannotKeep, kDone}},
      {{"import of a sheet elsewhere"}, false, Call::kWrite,
       FileProblem::kDiskFull, {kWriteFull, kKeepFull, kDone, kDone}},
      {{"import of a sheet elsewhere"}, false, Call::kSync, FileProblem::kOther,
       {kCannotKeep, kCannotWrite}},
      {{"import of a sheet elsewhere"}, false, Call::kRename,
       FileProblem::kOther, {kCannotKeep, kCannotWrite, kDone}},
      {{"import of a sheet elsewhere"}, false, Call::kSyncFolder,
       FileProblem::kOther, {kCannotKeep, kDone}},
      {{"import of a sheet elsewhere"}, true, Call::kWrite,
       FileProblem::kDiskFull,
       {kKeepFull, kKeepFull, kWriteFull, kKeepFull, kDone, kDone}},
      {{"import of a sheet elsewhere"}, true, Call::kRename,
       FileProblem::kOther, {kCannotKeep, kCannotKeep, kCannotWrite, kDone}},
      {kKeeps, false, Call::kCreate, FileProblem::kOther,
       {kCannotWrite, kCannotKeep}},
      {kKeeps, false, Call::kWrite, FileProblem::kDiskFull,
       {kWriteFull, kKeepFull}},
      {kKeeps, false, Call::kSync, FileProblem::kOther,
       {kCannotKeep, kCannotWrite}},
      {kKeeps, false, Call::kRename, FileProblem::kOther,
       {kCannotKeep, kCannotWrite}},
      {kKeeps, false, Call::kSyncFolder, FileProblem::kOther,
       {kCannotKeep, kDone}},
      {kKeeps, true, Call::kWrite, FileProblem::kDiskFull,
       {kKeepFull, kKeepFull, kWriteFull, kKeepFull}},
      {kKeeps, true, Call::kRename, FileProblem::kOther,
       {kCannotKeep, kCannotKeep, kCannotWrite}},
      // The export keeps the sheet before its row of marks, and writes its
      // base after it is done.
      {{"the export's keep"}, false, Call::kCreate, FileProblem::kOther,
       {kCannotWrite, kCannotKeep, kDone}},
      {{"the export's keep"}, false, Call::kWrite, FileProblem::kDiskFull,
       {kKeepFull, kKeptThenWriteFull, kDone, kDone}},
      {{"the export's keep"}, false, Call::kSync, FileProblem::kOther,
       {kCannotKeep, kKeptThenCannotWrite}},
      {{"the export's keep"}, false, Call::kRename, FileProblem::kOther,
       {kCannotKeep, kKeptThenCannotWrite, kDone}},
      {{"the export's keep"}, false, Call::kSyncFolder, FileProblem::kOther,
       {kCannotKeep, kCannotKeep, kDone}},
      {{"the export's keep"}, true, Call::kWrite, FileProblem::kDiskFull,
       {kKeepFull, kKeepFull, kKeptThenWriteFull, kDone, kDone}},
      // clang-format on
  };
  for (const auto& row : rows) {
    for (const std::string& name : row.operations) {
      const Operation& operation = OperationNamed(name);
      const std::string sheet_kept_by =
          std::string(operation.replaced) == kSheetFile ? "sheet" : "";
      {
        MemoryFileSystem files;
        operation.set_up(files);
        if (row.links_refused) files.FailAt(Call::kLink, 0, row.problem);
        RunOn(files, operation);
        EXPECT_EQ(files.CallsOf(row.call), static_cast<int>(row.ends.size()))
            << name << ", " << CallName(row.call);
      }
      for (size_t nth = 1; nth <= row.ends.size(); ++nth) {
        const Ends ends = row.ends[nth - 1];
        const std::string where = name + ", " + CallName(row.call) + " " +
                                  std::to_string(nth) +
                                  (row.links_refused ? ", no links" : "");
        MemoryFileSystem files;
        operation.set_up(files);
        const HistoryList before = HistoryOf(files);
        if (row.links_refused) files.FailAt(Call::kLink, 0, row.problem);
        files.FailAt(row.call, static_cast<int>(nth), row.problem);
        const Outcome run = RunOn(files, operation);
        files.Heal();
        EXPECT_EQ(run.status.lines(), StopLines(ends, operation.replaced))
            << where;
        // A stop is on lines of its own, also after the row of marks.
        if (ends != kDone) {
          EXPECT_TRUE(run.out.empty() || run.out.back() == '\n') << where;
        }
        EXPECT_TRUE(files.Get(operation.replaced) ==
                    (ends == kDone ? operation.after : operation.before))
            << where;
        const HistoryList after = HistoryOf(files);
        ExpectWhole(files, after, where);
        const bool kept = ends == kDone || ends == kKeptThenCannotWrite ||
                          ends == kKeptThenWriteFull;
        EXPECT_EQ(after.versions.size() + after.sheets.size(),
                  before.versions.size() + before.sheets.size() + kept)
            << where;
        EXPECT_EQ(Temporaries(files), std::vector<std::string>()) << where;
        if (ends != kDone && !kept && before.versions.empty() &&
            before.sheets.empty()) {
          EXPECT_FALSE(files.Stat(kHistoryFolder).kind == FileStat::kFolder)
              << where << ": a history this step made goes with it";
        }
      }
    }
  }
}

// The history of `count` steps in memory, each an import of its own sheet.
void WithVersions(MemoryFileSystem& files, int count) {
  UsingFileSystem using_files(files);
  files.Put(kDatabaseFile, ValidDatabase());
  for (int i = 1; i <= count; ++i) {
    files.Put("sheets/step.csv", CsvOf(Edited(i % 500, 'A' + i % 26)));
    std::ostringstream out;
    ASSERT_TRUE(ImportFiles(out, "sheets/step.csv").done()) << i;
  }
  files.Reboot();
}

// The files of the history that a command opened, and how often.
std::map<std::string, int> HistoryFilesOpened(const MemoryFileSystem& files) {
  std::map<std::string, int> opened;
  for (const std::string& path : files.opened()) {
    if (path.rfind(std::string(kHistoryFolder) + "/", 0) == 0) ++opened[path];
  }
  return opened;
}

// Reading back costs one step: history N opens the records and databases
// of step N and the one after it, history opens the records alone, undo
// and restore N read their version once, under the lock, and an import
// reads the old STATIONS.DB once.
TEST(StoreReadingTest, EachCommandOpensOnlyWhatItShows) {
  MemoryFileSystem files;
  WithVersions(files, kKeptVersions);
  UsingFileSystem using_files(files);
  std::ostringstream out;
  EXPECT_EQ(StepCommand(out, 10), 0);
  EXPECT_EQ(HistoryFilesOpened(files),
            (std::map<std::string, int>{{"STATIONS.history/0010.DB", 1},
                                        {"STATIONS.history/0010.txt", 1},
                                        {"STATIONS.history/0011.DB", 1},
                                        {"STATIONS.history/0011.txt", 1}}));
  files.Reboot();
  EXPECT_EQ(HistoryCommand(out), 0);
  const std::map<std::string, int> listed = HistoryFilesOpened(files);
  EXPECT_EQ(listed.size(), static_cast<size_t>(kKeptVersions));
  for (const auto& [path, times] : listed) {
    EXPECT_TRUE(path.ends_with(".txt")) << path;
    EXPECT_EQ(times, 1) << path;
  }
  for (int version : {0, 10}) {
    files.Reboot();
    ASSERT_TRUE(RestoreVersion(out, version).done()) << version;
    const std::vector<std::string>& trace = files.trace();
    const auto listing =
        std::find(trace.begin(), trace.end(), "list STATIONS.history");
    EXPECT_EQ(trace.front(), "lock .") << version;
    EXPECT_NE(listing, trace.end()) << version;
    for (const auto& [path, times] : HistoryFilesOpened(files)) {
      EXPECT_EQ(times, 1) << path;
    }
    EXPECT_LE(HistoryFilesOpened(files).size(), 3u) << version;
  }
  for (const char* sheet : {"STATIONS.csv", "STATIONS.xlsx"}) {
    files.Reboot();
    files.Put(sheet, SampleFile(sheet));
    ASSERT_TRUE(ImportFiles(out, sheet).done()) << sheet;
    EXPECT_EQ(std::count(files.opened().begin(), files.opened().end(),
                         std::string(kDatabaseFile)),
              1)
        << sheet;
  }
}

TEST(StoreNamesTest, EntriesAreNamedWithNumbersOfFourDigits) {
  const struct {
    const char* name;
    EntryName::Kind kind;
    Series series;
    int number;
  } cases[] = {
      {"0007.DB", EntryName::kKept, Series::kVersions, 7},
      {"0007.txt", EntryName::kRecord, Series::kVersions, 7},
      {"9999.DB", EntryName::kKept, Series::kVersions, 9999},
      {"sheet-0004-STATIONS.xlsx", EntryName::kKept, Series::kSheets, 4},
      {"sheet-0004-.txt", EntryName::kKept, Series::kSheets, 4},
      {"sheet-0004.txt", EntryName::kRecord, Series::kSheets, 4},
      {"1000000000.DB", EntryName::kUnfit, Series::kVersions, 0},
      {"7.DB", EntryName::kUnfit, Series::kVersions, 0},
      {"00007.txt", EntryName::kUnfit, Series::kVersions, 0},
      {"0000.DB", EntryName::kUnfit, Series::kVersions, 0},
      {"sheet-12345-STATIONS.csv", EntryName::kUnfit, Series::kSheets, 0},
      {"0007.db", EntryName::kOther, Series::kVersions, 0},
      {"notes.txt", EntryName::kOther, Series::kVersions, 0},
      {"sheet-0004-", EntryName::kOther, Series::kSheets, 0},
      {".0007.txt.stationedit-Ab3xYz-00000000", EntryName::kOther,
       Series::kVersions, 0},
  };
  for (const auto& c : cases) {
    const EntryName entry = ParseEntryName(c.name);
    EXPECT_EQ(entry.kind, c.kind) << c.name;
    EXPECT_EQ(entry.number, c.number) << c.name;
    if (c.kind != EntryName::kOther) {
      EXPECT_EQ(entry.series, c.series) << c.name;
    }
  }
  EXPECT_EQ(ParseEntryName(TemporaryName("0007.txt", 5)).kind,
            EntryName::kTemporary);
  EXPECT_EQ(KeptName(Series::kSheets, 4, "North.csv"), "sheet-0004-North.csv");
  EXPECT_EQ(RecordName(Series::kSheets, 4), "sheet-0004.txt");
  EXPECT_EQ(VersionDatabaseName(7), "0007.DB");
}

// A kept sheet keeps the base of the sheet it was, and the two go
// together when it is the oldest past the bound.
TEST(StoreNamesTest, AKeptSheetGoesWithItsBase) {
  MemoryFileSystem files;
  files.Put(kDatabaseFile, ValidDatabase());
  UsingFileSystem using_files(files);
  std::ostringstream out;
  for (int keep = 0; keep <= kKeptSheets + 1; ++keep) {
    ASSERT_TRUE(ExportFiles(out, kSheetFile).done()) << keep;
    files.Put(kSheetFile, CsvOf(Edited(keep)));  // Never imported.
  }
  const auto base_of = [&files](int number) {
    return files.Get(
        std::string(kHistoryFolder) + "/" +
        BaseEntryName(std::string(kHistoryFolder) + "/" +
                      KeptName(Series::kSheets, number, kSheetFile)));
  };
  EXPECT_EQ(base_of(1), std::nullopt);
  ASSERT_NE(base_of(2), std::nullopt);
  ASSERT_NE(base_of(kKeptSheets + 1), std::nullopt);
  EXPECT_EQ(base_of(2)->substr(base_of(2)->size() - kDatabaseSize),
            ValidDatabase());
  EXPECT_EQ(files.Names(kHistoryFolder).size(), 3u * kKeptSheets + 1);
}

// A kept version numbered 999999999 is no step: the next is numbered on
// from the steps, listed, and undone like any. Past 9999 no number is
// left, and the keep says so.
TEST(StoreNamesTest, NumberThatDoesNotFitIsNeverAStep) {
  MemoryFileSystem files;
  WithTwoVersions(files);
  files.Put("STATIONS.history/999999999.DB", ValidDatabase());
  files.Put("STATIONS.history/999999999.txt",
            *files.Get("STATIONS.history/0001.txt"));
  UsingFileSystem using_files(files);
  std::ostringstream out;
  ASSERT_TRUE(RestoreVersion(out, 0).done());
  ASSERT_TRUE(RestoreVersion(out, 0).done());  // The redo.
  EXPECT_TRUE(files.Get(kDatabaseFile) == Edited(2));
  HistoryList history;
  ASSERT_EQ(ReadHistory(history), FileProblem::kNone);
  ASSERT_EQ(history.versions.size(), 4u);
  EXPECT_EQ(history.versions.front().number, 4);
  EXPECT_EQ(history.unfit,
            (std::vector<std::string>{"999999999.DB", "999999999.txt"}));
  std::ostringstream listed;
  EXPECT_EQ(HistoryCommand(listed), 0);
  EXPECT_NE(listed.str().find("   ?  damaged: 999999999.DB is named with a "
                              "number of other than 4 digits, so it is no "
                              "step\n"),
            std::string::npos)
      << listed.str();

  files.Put("STATIONS.history/9999.DB", Edited(2));
  files.Put("STATIONS.history/9999.txt",
            *files.Get("STATIONS.history/0001.txt"));
  files.Put("sheets/North.csv", CsvOf(Edited(9)));
  const Status stop = ImportFiles(out, "sheets/North.csv");
  EXPECT_EQ(stop.lines(),
            (std::vector<std::string>{
                "ERROR could not keep the previous STATIONS.DB file in "
                "STATIONS.history!",
                "STATIONS.history has given every number up to 9999: move it "
                "away (it may be kept elsewhere), then try again.",
                kExiting}));
  EXPECT_TRUE(files.Get(kDatabaseFile) == Edited(2));
}

// The history's neighbours: a STATIONS.history that is a symbolic link,
// or a plain file, and entries in it that are links or folders. Nothing
// is written through a link, a link is never put back, and each message
// names the file it is about.
TEST(StoreNeighboursTest, LinksAndFilesInTheHistorysPlaceAreRefusedByName) {
  const std::string kLinkCause =
      "STATIONS.history is a symbolic link, which stationedit never follows: "
      "put a folder of its own in its place, then try again.";
  {
    MemoryFileSystem files;
    files.Put(kDatabaseFile, ValidDatabase());
    files.Put(kSheetFile, CsvOf(Edited(3)));
    files.PutFolder("elsewhere");
    files.PutLink(kHistoryFolder, "elsewhere");
    UsingFileSystem using_files(files);
    std::ostringstream out;
    EXPECT_EQ(ImportFiles(out, kSheetFile).lines(),
              (std::vector<std::string>{
                  "ERROR could not keep the previous STATIONS.DB file in "
                  "STATIONS.history!",
                  kLinkCause, kExiting}));
    files.Put(kSheetFile, CsvOf(Edited(4)));
    EXPECT_EQ(ExportFiles(out, kSheetFile).lines(),
              (std::vector<std::string>{
                  "ERROR could not keep the previous STATIONS.csv file in "
                  "STATIONS.history!",
                  kLinkCause, kExiting}));
    EXPECT_EQ(files.Names("elsewhere"), std::vector<std::string>());
    EXPECT_TRUE(files.Get(kDatabaseFile) == ValidDatabase());
    std::ostringstream listed;
    EXPECT_EQ(HistoryCommand(listed), 2);
    EXPECT_EQ(listed.str(),
              "STATIONS.history cannot be read: it is a symbolic link, which "
              "stationedit never follows.\n");
    EXPECT_EQ(StepCommand(listed, 1), 2);
    EXPECT_EQ(
        RestoreVersion(out, 0).lines(),
        (std::vector<std::string>{"ERROR could not read STATIONS.history!",
                                  kLinkCause, kExiting}));
  }
  {
    MemoryFileSystem files;
    files.Put(kDatabaseFile, ValidDatabase());
    files.Put(kHistoryFolder, "notes");
    UsingFileSystem using_files(files);
    std::ostringstream out;
    EXPECT_EQ(RestoreVersion(out, 0).lines(),
              (std::vector<std::string>{
                  "ERROR could not read STATIONS.history!",
                  "STATIONS.history is a file, not a folder: move it away, "
                  "then try again.",
                  kExiting}));
  }
  const struct {
    const char* name;
    void (*set_up)(MemoryFileSystem& files);
    std::string damage;
  } entries[] = {
      {"a kept database that is a link to one elsewhere",
       [](MemoryFileSystem& files) {
         files.Put("elsewhere/STATIONS.DB",
                   *files.Get("STATIONS.history/0002.DB"));
         files.PutLink("STATIONS.history/0002.DB", "../elsewhere/STATIONS.DB");
       },
       "0002.DB is a symbolic link, which stationedit never follows"},
      {"a record that is a link",
       [](MemoryFileSystem& files) {
         files.Put("elsewhere/0002.txt",
                   *files.Get("STATIONS.history/0002.txt"));
         files.PutLink("STATIONS.history/0002.txt", "../elsewhere/0002.txt");
       },
       "0002.txt is a symbolic link, which stationedit never follows"},
      {"a folder in a kept database's place",
       [](MemoryFileSystem& files) {
         files.PutFolder("STATIONS.history/0002.DB");
       },
       "0002.DB is a folder, not a file"},
  };
  for (const auto& c : entries) {
    MemoryFileSystem files;
    WithTwoVersions(files);
    c.set_up(files);
    files.Reboot();
    UsingFileSystem using_files(files);
    std::ostringstream out;
    EXPECT_EQ(RestoreVersion(out, 0).lines(),
              (std::vector<std::string>{
                  "ERROR version 2 is damaged and is never put back: " +
                      c.damage + "!",
                  "Nothing was changed: stationedit history lists the "
                  "versions it keeps.",
                  kExiting}))
        << c.name;
    EXPECT_TRUE(files.Get(kDatabaseFile) == Edited(2)) << c.name;
    std::ostringstream shown;
    EXPECT_EQ(StepCommand(shown, 2), 2) << c.name;
    EXPECT_EQ(
        shown.str().substr(shown.str().find(" changed cannot be shown: ")),
        " changed cannot be shown: " + c.damage + ".\n")
        << c.name;
  }
}

// What reaches the real disk, and in which order: the kept database and
// the record on the disk, then the history's folder, before STATIONS.DB is
// renamed; the folder of STATIONS.DB after it.
TEST(StoreOrderTest, RecordAndHistoryAreOnTheDiskBeforeTheRename) {
  namespace fs = std::filesystem;
  std::random_device random;
  const fs::path previous = fs::current_path();
  const fs::path dir = fs::temp_directory_path() /
                       ("stationedit-store-" + std::to_string(random()));
  fs::create_directory(dir);
  fs::current_path(dir);
  {
    std::ofstream(kDatabaseFile, std::ios::binary) << ValidDatabase();
    std::ofstream(kSheetFile, std::ios::binary) << CsvOf(Edited(3));
    TracingFileSystem tracing(PlatformFiles());
    UsingFileSystem using_files(tracing);
    std::ostringstream out;
    ASSERT_TRUE(ImportFiles(out, kSheetFile).done());
    const std::vector<std::string>& trace = tracing.trace();
    // The first call that starts so and holds `part` (the names of files
    // may carry their folder's full name and its separators, as on
    // Windows).
    const auto at = [&trace](const std::string& start, const std::string& part,
                             size_t from = 0) {
      for (size_t i = from; i < trace.size(); ++i) {
        if (trace[i].rfind(start, 0) == 0 &&
            trace[i].find(part) != std::string::npos) {
          return static_cast<int>(i);
        }
      }
      ADD_FAILURE() << "no \"" << start << "...\" with \"" << part << "\"";
      return -1;
    };
    const int link = at("link ", " STATIONS.history/0001.DB");
    const int database_synced = at("sync ", ".STATIONS.DB.stationedit-");
    const int record_synced = at("sync ", ".0001.txt.stationedit-");
    const int record_renamed = at("rename ", ".0001.txt.stationedit-");
    const int history_synced = at("syncfolder STATIONS.history", "");
    const int renamed = at("rename ", ".STATIONS.DB.stationedit-");
    const int folder_synced =
        at("syncfolder ", "", static_cast<size_t>(std::max(renamed, 0)));
    EXPECT_LT(link, record_synced);
    EXPECT_LT(database_synced, renamed);
    EXPECT_LT(record_synced, record_renamed);
    EXPECT_LT(record_renamed, history_synced);
    EXPECT_LT(history_synced, renamed);
    EXPECT_LT(renamed, folder_synced);
    HistoryList history;
    ASSERT_EQ(ReadHistory(history), FileProblem::kNone);
    ASSERT_EQ(history.versions.size(), 1u);
    std::string db;
    EXPECT_EQ(VersionDatabase(history.versions[0], db), "");
    if (HasFailure()) {
      for (const std::string& line : trace) std::cout << line << "\n";
    }
  }
  fs::current_path(previous);
  fs::remove_all(dir);
}

}  // namespace
