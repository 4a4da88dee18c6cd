// The history in the built program: W, import, undo and restore keep what
// they replace, history lists and shows the steps, undo after undo is a
// redo, a damaged version is never put back, an old file that cannot be kept
// stops W before its "Wiping" line, and an export keeps a sheet that holds
// edits never imported.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "csvreader.h"
#include "fieldrules.h"
#include "fixtures.h"
#include "sheet.h"
#include "tool_runner.h"

namespace {

const std::string kImportRun =
    "Wiping the pre-existing binary file.\n\nWriting records from "
    "STATIONS.csv file into STATIONS.DB file\n" +
    std::string(512, '.');
const std::string kExiting = "Program exiting to allow user to correct.";
const std::string kRedoLine =
    "The STATIONS.DB it replaced is kept in STATIONS.history: stationedit "
    "undo puts it back.\n";

ToolRun Command(const ScratchDir& dir, const std::vector<std::string>& args) {
  return RunToolWithArguments(dir, "", args);
}

// `text` with each step's time and user@computer as TIME and WHO: what the
// tool writes there is the clock's and the system's.
std::string Normalized(const std::string& text) {
  static const std::regex kWhenWho(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(, |  )[^ ,()]+@[^ ,()]+)");
  return std::regex_replace(text, kWhenWho, "TIME$1WHO");
}

// The database W writes from `sheet`, made in-process.
std::string ImportOf(const std::string& sheet) {
  std::string db;
  SilentImportReport silent;
  ImportStations(ReadCsv(sheet), db, silent);
  return db;
}

// Whether `file` holds `bytes`; a database is not printed when it does
// not.
bool Holds(const std::optional<std::string>& file, const std::string& bytes) {
  return file.has_value() && *file == bytes;
}

// The sample's sheet with line 5's first label changed, and what W makes of
// each.
const std::string kSheet = SampleFile("STATIONS.csv");
const std::string kEditedSheet = EditLine(kSheet, 5, {{4, "WEST WING 103   "}});
const std::string kLabelLine =
    "line 5 (port 1, position 4): Label1: \"EAST WING 103   \" -> \"WEST WING "
    "103   \"\n";
const std::string kLabelBackLine =
    "line 5 (port 1, position 4): Label1: \"WEST WING 103   \" -> \"EAST WING "
    "103   \"\n";

// Import, history, undo, undo again (a redo), restore: each step's output,
// the database it leaves and the versions it keeps, byte for byte.
TEST(HistoryToolTest, UndoRedoAndRestoreWalkTheVersions) {
  ScratchDir dir;
  const std::string before = SampleFile("STATIONS.DB");
  const std::string after = ImportOf(kEditedSheet);
  dir.Write("STATIONS.DB", before);
  dir.Write("STATIONS.csv", kEditedSheet);

  ToolRun run = Command(dir, {"history"});
  EXPECT_EQ(run.out, "STATIONS.history holds no version of STATIONS.DB yet.\n");
  EXPECT_EQ(run.exit_code, 0);

  run = Command(dir, {"import"});
  EXPECT_EQ(run.out, kImportRun + "\n");
  EXPECT_TRUE(Holds(dir.Read("STATIONS.DB"), after));
  EXPECT_TRUE(Holds(dir.Read("STATIONS.history/0001.DB"), before));
  // The same sheet again changes no byte, and keeps nothing.
  EXPECT_EQ(Command(dir, {"import"}).exit_code, 0);

  run = Command(dir, {"history"});
  EXPECT_EQ(Normalized(run.out),
            "   1  TIME  WHO  import STATIONS.csv  1 station changed\n");
  run = Command(dir, {"history", "1"});
  EXPECT_EQ(Normalized(run.out),
            "What step 1 (import STATIONS.csv, TIME, WHO) changed:\n" +
                kLabelLine + "1 of 512 stations changed\n");
  EXPECT_EQ(run.exit_code, 0);

  const struct {
    std::vector<std::string> args;
    std::string out;
    const std::string& db;
  } steps[] = {
      {{"undo"},
       "Putting back STATIONS.DB as it was before step 1 (import "
       "STATIONS.csv, TIME, WHO):\n" +
           kLabelBackLine + "1 of 512 stations changed\n" + kRedoLine,
       before},
      {{"undo"},
       "Putting back STATIONS.DB as it was before step 2 (undo, TIME, "
       "WHO):\n" +
           kLabelLine + "1 of 512 stations changed\n" + kRedoLine,
       after},
      {{"restore", "1"},
       "Putting back STATIONS.DB as it was before step 1 (import "
       "STATIONS.csv, TIME, WHO):\n" +
           kLabelBackLine + "1 of 512 stations changed\n" + kRedoLine,
       before},
      {{"restore", "1"},
       "Putting back STATIONS.DB as it was before step 1 (import "
       "STATIONS.csv, TIME, WHO): it holds that already; nothing was "
       "changed.\n",
       before},
  };
  for (const auto& step : steps) {
    run = Command(dir, step.args);
    EXPECT_EQ(Normalized(run.out), step.out) << step.args[0];
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0) << step.args[0];
    EXPECT_TRUE(Holds(dir.Read("STATIONS.DB"), step.db)) << step.args[0];
  }
  run = Command(dir, {"history"});
  EXPECT_EQ(Normalized(run.out),
            "   4  TIME  WHO  restore 1  1 station changed\n"
            "   3  TIME  WHO  undo  1 station changed\n"
            "   2  TIME  WHO  undo  1 station changed\n"
            "   1  TIME  WHO  import STATIONS.csv  1 station changed\n");
  const std::string kept[] = {before, after, before, after};
  for (int n = 1; n <= 4; ++n) {
    EXPECT_TRUE(
        Holds(dir.Read("STATIONS.history/000" + std::to_string(n) + ".DB"),
              kept[n - 1]))
        << n;
  }
  // The menu's W keeps what it replaces too, and says nothing of it.
  dir.Write("STATIONS.csv", kSheet);
  dir.Write("STATIONS.DB", after);
  run = RunTool(dir, "WE");
  EXPECT_EQ(run.out, kMenu + kImportRun + kMenu + "Exiting Program\n");
  EXPECT_TRUE(Holds(dir.Read("STATIONS.history/0005.DB"), after));
}

TEST(HistoryToolTest, UnknownVersionIsAUsageError) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  dir.Write("STATIONS.csv", kEditedSheet);
  ASSERT_EQ(Command(dir, {"import"}).exit_code, 0);
  const std::string kTryHelp =
      "Try 'stationedit --help' for more information.\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"restore"},
       "stationedit: restore needs the number of a version; stationedit "
       "history lists them\n"},
      {{"restore", "0"},
       "stationedit: no version '0' in STATIONS.history; stationedit history "
       "lists them\n"},
      {{"history", "-1"}, "stationedit: unknown option '-1'\n"},
      {{"history", "one"},
       "stationedit: no version 'one' in STATIONS.history; stationedit "
       "history lists them\n"},
      {{"restore", "10000"},
       "stationedit: no version '10000' in STATIONS.history; stationedit "
       "history lists them\n"},
      {{"restore", "1", "2"}, "stationedit: unexpected argument '2'\n"},
      {{"undo", "1"}, "stationedit: unexpected argument '1'\n"},
  };
  for (const auto& c : cases) {
    ToolRun run = Command(dir, c.args);
    EXPECT_EQ(run.err, c.err + kTryHelp) << c.args[0];
    EXPECT_EQ(run.out, "") << c.args[0];
    EXPECT_EQ(run.exit_code, 2) << c.args[0];
  }
  // A number the history does not hold is looked for once, under the
  // lock, where the command reads the history.
  ToolRun run = Command(dir, {"restore", "2"});
  EXPECT_EQ(run.out,
            "ERROR no version 2 in STATIONS.history!\nNothing was changed: "
            "stationedit history lists the versions it keeps.\n" +
                kExiting + "\n");
  EXPECT_EQ(run.exit_code, 1);
  run = Command(dir, {"history", "2"});
  EXPECT_EQ(run.out,
            "STATIONS.history holds no version 2: stationedit history lists "
            "the versions it keeps.\n");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(Holds(dir.Read("STATIONS.DB"), ImportOf(kEditedSheet)));

  ScratchDir empty;
  empty.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  run = Command(empty, {"undo"});
  EXPECT_EQ(run.out,
            "ERROR nothing to undo: STATIONS.history keeps no earlier "
            "STATIONS.DB!\nNothing was changed: stationedit history lists "
            "the versions it keeps.\n" +
                kExiting + "\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(empty.Names(), std::vector<std::string>{"STATIONS.DB"});

  // A history that cannot be read is trouble.
  empty.Write("STATIONS.history", "notes");
  run = Command(empty, {"history"});
  EXPECT_EQ(run.out,
            "STATIONS.history cannot be read: it is a file, not a folder.\n");
  EXPECT_EQ(run.exit_code, 2);
  run = Command(empty, {"undo"});
  EXPECT_EQ(run.out,
            "ERROR could not read STATIONS.history!\nSTATIONS.history is a "
            "file, not a folder: move it away, then try again.\n" +
                kExiting + "\n");
  EXPECT_EQ(run.exit_code, 1);
}

// A version whose database is not as it was kept is never put back, by
// restore or by undo. The list tells what a look at the file shows (its
// size); a changed byte is found where the database is read.
TEST(HistoryToolTest, DamagedVersionIsListedAndNeverRestored) {
  const struct {
    const char* name;
    std::string db;
    std::string damage;
    bool listed;
  } cases[] = {
      {"cut short", SampleFile("STATIONS.DB").substr(0, 4096),
       "0001.DB holds 4,096 bytes, not 100,352", true},
      {"changed",
       [] {
         std::string db = SampleFile("STATIONS.DB");
         db[1000] ^= 1;
         return db;
       }(),
       "0001.DB is not the file that was kept: it has been changed", false},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
    dir.Write("STATIONS.csv", kEditedSheet);
    ASSERT_EQ(Command(dir, {"import"}).exit_code, 0);
    ASSERT_EQ(unlink(dir.PathOf("STATIONS.history/0001.DB").c_str()), 0);
    dir.Write("STATIONS.history/0001.DB", c.db);

    ToolRun run = Command(dir, {"history"});
    EXPECT_EQ(Normalized(run.out),
              "   1  TIME  WHO  import STATIONS.csv  1 station changed" +
                  (c.listed ? "  damaged: " + c.damage : std::string()) + "\n")
        << c.name;
    EXPECT_EQ(run.exit_code, 0) << c.name;
    for (const auto& args : {std::vector<std::string>{"undo"},
                             std::vector<std::string>{"restore", "1"}}) {
      run = Command(dir, args);
      EXPECT_EQ(run.out, "ERROR version 1 is damaged and is never put back: " +
                             c.damage +
                             "!\nNothing was changed: stationedit history "
                             "lists the versions it keeps.\n" +
                             kExiting + "\n")
          << c.name;
      EXPECT_EQ(run.exit_code, 1) << c.name;
      EXPECT_TRUE(Holds(dir.Read("STATIONS.DB"), ImportOf(kEditedSheet)))
          << c.name;
    }
    run = Command(dir, {"history", "1"});
    EXPECT_EQ(Normalized(run.out),
              "What step 1 (import STATIONS.csv, TIME, WHO) changed cannot be "
              "shown: " +
                  c.damage + ".\n")
        << c.name;
    EXPECT_EQ(run.exit_code, 2) << c.name;
  }
}

// What history N compares is what the step wrote: where STATIONS.DB was
// changed by another program since, it says so.
TEST(HistoryToolTest, StepShowsChangesMadeOutsideTheTool) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  dir.Write("STATIONS.csv", kEditedSheet);
  ASSERT_EQ(Command(dir, {"import"}).exit_code, 0);
  std::string outside = ImportOf(kEditedSheet);
  outside[kRecordSize * 6 + 5] = 'X';  // Station 7's UserId.
  dir.Write("STATIONS.DB", outside);
  ToolRun run = Command(dir, {"history", "1"});
  EXPECT_EQ(Normalized(run.out),
            "What step 1 (import STATIONS.csv, TIME, WHO) changed:\n"
            "The STATIONS.DB it wrote was changed outside stationedit before "
            "now; those changes are shown too.\n" +
                kLabelLine +
                "line 7 (port 1, position 6): UserId: \"0007\" -> \"X007\"\n"
                "2 of 512 stations changed\n");
  EXPECT_EQ(run.exit_code, 0);
}

// Where the old STATIONS.DB cannot be kept, W and import stop with the
// cause before their "Wiping" line, and nothing changes.
TEST(HistoryToolTest, OldFileThatCannotBeKeptStopsBeforeWiping) {
  const struct {
    const char* name;
    void (*set_up)(const ScratchDir& dir);
    std::string cause;
  } cases[] = {
      {"a file in the way",
       [](const ScratchDir& dir) { dir.Write("STATIONS.history", "notes"); },
       "STATIONS.history is a file, not a folder: move it away, then try "
       "again."},
      {"a folder that may not be written",
       [](const ScratchDir& dir) {
         ASSERT_EQ(mkdir(dir.PathOf("STATIONS.history").c_str(), 0555), 0);
       },
       "You may not change STATIONS.history: ask for the right to, then try "
       "again."},
  };
  for (const auto& c : cases) {
    if (ToolIsWindows() && geteuid() == 0 &&
        std::string(c.name).find("written") != std::string::npos) {
      continue;  // The wineserver makes files with root's rights here.
    }
    const std::vector<std::string> stop = {
        "ERROR could not keep the previous STATIONS.DB file in "
        "STATIONS.history!",
        c.cause, kExiting};
    for (bool menu : {true, false}) {
      ScratchDir dir;
      dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
      dir.Write("STATIONS.csv", kEditedSheet);
      c.set_up(dir);
      const std::vector<std::string> names = dir.Names();
      ToolRun run = menu ? RunTool(dir, "W", {.unprivileged = true})
                         : RunToolWithArguments(dir, "", {"import"},
                                                {.unprivileged = true});
      if (menu) {
        EXPECT_EQ(run.out, kMenu + FatalStopText(stop)) << c.name;
      } else {
        std::string text;
        for (const std::string& line : stop) text += line + "\n";
        EXPECT_EQ(run.out, text) << c.name;
      }
      EXPECT_EQ(run.exit_code, 1) << c.name;
      EXPECT_TRUE(Holds(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB")))
          << c.name;
      EXPECT_EQ(dir.Names(), names) << c.name;
    }
  }
}

// A small file system of its own, mounted for the test (as root) and gone
// with it.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& path, const char* options) : path_(path) {
    mkdir(path.c_str(), 0755);
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// A full disk: the installation's folder holds links to the files, which
// lie on another file system, so the old database is to be copied into a
// history that has no room.
TEST(HistoryToolTest, FullDiskStopsBeforeWiping) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  dir.Write("STATIONS.csv", kEditedSheet);
  SmallFileSystem full(dir.PathOf("full"), "size=16k");
  if (!full.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  for (const char* name : {"STATIONS.DB", "STATIONS.csv"}) {
    ASSERT_EQ(symlink(dir.PathOf(name).c_str(),
                      dir.PathOf(std::string("full/") + name).c_str()),
              0);
  }
  ToolRun run = RunToolWithArguments(dir, "W", {"-C", "full"});
  EXPECT_EQ(run.out,
            kMenu + FatalStopText({"ERROR could not keep the previous "
                                   "STATIONS.DB file in STATIONS.history!",
                                   "The disk of STATIONS.history is full: make "
                                   "room on it, then try again.",
                                   kExiting}));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(Holds(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB")));
  EXPECT_EQ(dir.Read("full/STATIONS.history/0001.DB"), std::nullopt);
}

// Where no hard link reaches the old file (it lies on another file system
// than the history), it is copied; a link is the file itself.
TEST(HistoryToolTest, KeptFileIsALinkOrElseACopy) {
  for (bool other_disk : {false, true}) {
    ScratchDir dir;
    ScratchDir elsewhere;
    SmallFileSystem other(elsewhere.PathOf("other"), "size=1m");
    if (other_disk && !other.mounted()) {
      GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const std::string db = other_disk ? elsewhere.PathOf("other/STATIONS.DB")
                                      : dir.PathOf("STATIONS.DB");
    if (other_disk) {
      ASSERT_EQ(symlink(db.c_str(), dir.PathOf("STATIONS.DB").c_str()), 0);
    }
    elsewhere.Write(other_disk ? "other/STATIONS.DB" : "unused",
                    SampleFile("STATIONS.DB"));
    if (!other_disk) dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
    dir.Write("STATIONS.csv", kEditedSheet);
    struct stat old_file, kept;
    ASSERT_EQ(stat(db.c_str(), &old_file), 0);
    ASSERT_EQ(Command(dir, {"import"}).exit_code, 0) << other_disk;
    ASSERT_EQ(stat(dir.PathOf("STATIONS.history/0001.DB").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino == old_file.st_ino, !other_disk) << other_disk;
    EXPECT_TRUE(
        Holds(dir.Read("STATIONS.history/0001.DB"), SampleFile("STATIONS.DB")));
    ToolRun run = Command(dir, {"undo"});
    EXPECT_EQ(run.exit_code, 0) << other_disk;
    EXPECT_TRUE(Holds(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB")));
    if (other_disk) {  // The link stays, and leads to the file put back.
      struct stat link;
      ASSERT_EQ(lstat(dir.PathOf("STATIONS.DB").c_str(), &link), 0);
      EXPECT_TRUE(S_ISLNK(link.st_mode));
    }
  }
}

// Runs at once never take one number twice nor lose a version: each
// import's old database is kept, and together with the last one written
// they are every database there was.
TEST(HistoryToolTest, RunsAtOnceLoseNoVersion) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  std::set<std::string> written = {SampleFile("STATIONS.DB")};
  constexpr int kRuns = 4;
  std::vector<std::string> names;
  for (int i = 0; i < kRuns; ++i) {
    const std::string sheet =
        EditLine(kSheet, 10 + i, {{5, "RUN " + std::to_string(i)}});
    // GCC 12 at -O3 takes the one-character literal put before a new string
    // here for a copy that may overlap; it cannot (the literal is no part of
    // the string): a false -Wrestrict, silenced for this line alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    names.push_back("S" + std::to_string(i) + ".csv");
#pragma GCC diagnostic pop
    dir.Write(names.back(), sheet);
    written.insert(ImportOf(sheet));
  }
  std::vector<std::thread> runs;
  std::vector<int> codes(kRuns, -1);
  for (int i = 0; i < kRuns; ++i) {
    runs.emplace_back([&, i] {
      codes[i] = Command(dir, {"import", names[i]}).exit_code;
    });
  }
  for (std::thread& run : runs) run.join();
  EXPECT_EQ(codes, std::vector<int>(kRuns, 0));
  std::set<std::string> found = {*dir.Read("STATIONS.DB")};
  for (int n = 1; n <= kRuns; ++n) {
    const auto kept =
        dir.Read("STATIONS.history/000" + std::to_string(n) + ".DB");
    ASSERT_TRUE(kept.has_value()) << n;
    found.insert(*kept);
  }
  EXPECT_EQ(found, written);
  ToolRun run = Command(dir, {"history"});
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), kRuns);
  EXPECT_EQ(run.out.find("damaged"), std::string::npos);
}

// An export over a sheet that W would turn into other stations than the
// database's keeps it first and says so; over its own sheet, in any order,
// it says nothing.
TEST(HistoryToolTest, ExportKeepsASheetWithEditsNeverImported) {
  const std::string csv = kSheet;
  std::vector<std::string> lines = SplitLines(csv);
  std::reverse(lines.begin(), lines.end());
  std::string reversed;
  for (const std::string& line : lines) reversed += line + "\r\n";
  const std::string three =
      EditLine(EditLine(EditLine(csv, 2, {{3, "9999"}}), 300, {{6, "Q"}}), 512,
               {{12, "ABC"}});
  const struct {
    const char* name;
    std::string sheet_file;
    std::string old;
    std::string said;
  } cases[] = {
      {"its own sheet", "STATIONS.csv", csv, ""},
      {"its own sheet, sorted", "STATIONS.csv", reversed, ""},
      {"three stations edited", "STATIONS.csv", three,
       KeptSheetLine("STATIONS.csv", 3)},
      {"its own workbook", "STATIONS.xlsx", SampleFile("STATIONS.xlsx"), ""},
      {"a workbook edited", "STATIONS.xlsx",
       WorkbookWith(HeaderRowXml() +
                    [&] {
                      std::string rows;
                      const std::vector<std::string> edited =
                          SplitLines(EditLine(csv, 7, {{4, "WARD 7"}}));
                      for (int k = 0; k < kRecordCount; ++k) {
                        rows += StationRowXml(k + 2, edited[k]);
                      }
                      return rows;
                    }()),
       KeptSheetLine("STATIONS.xlsx", 1)},
      {"no workbook at all", "STATIONS.xlsx", "a letter to the manager",
       "The previous STATIONS.xlsx is no sheet of stations as W reads it; it "
       "is kept as STATIONS.history/sheet-0001-STATIONS.xlsx.\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
    dir.Write(c.sheet_file, c.old);
    ToolRun run = Command(dir, {"export", c.sheet_file});
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.out.substr(0, run.out.find("Wiping")), c.said) << c.name;
    EXPECT_TRUE(Holds(dir.Read(c.sheet_file), SampleFile(c.sheet_file)))
        << c.name;
    const auto kept = dir.Read("STATIONS.history/sheet-0001-" + c.sheet_file);
    if (c.said.empty()) {
      EXPECT_FALSE(kept.has_value()) << c.name;
    } else {
      EXPECT_TRUE(Holds(kept, c.old)) << c.name;
    }
  }
}

// The newcomer's first case: columns C to L of the workbook sorted without
// A and B, so that most stations carry another's values, imported; undo
// brings back the database byte for byte.
TEST(HistoryToolTest, ImportOfASheetSortedWithoutItsPlacesIsUndone) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  std::vector<std::string> lines = SplitLines(kSheet);
  std::vector<std::string> values;
  for (const std::string& line : lines) {
    const size_t second = line.find(',', line.find(',') + 1);
    values.push_back(line.substr(second));
  }
  std::sort(values.begin(), values.end());  // By UserId, then labels.
  std::string rows = HeaderRowXml();
  for (int k = 0; k < kRecordCount; ++k) {
    const std::string& line = lines[k];
    const size_t second = line.find(',', line.find(',') + 1);
    rows += StationRowXml(k + 2, line.substr(0, second) + values[k]);
  }
  dir.Write("STATIONS.xlsx", WorkbookWith(rows));
  ASSERT_NE(Command(dir, {"check", "STATIONS.xlsx"}).exit_code, 2);
  ASSERT_EQ(Command(dir, {"import", "STATIONS.xlsx"}).exit_code, 0);
  ASSERT_NE(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB"));
  ToolRun run = Command(dir, {"history"});
  EXPECT_NE(run.out.find("  import STATIONS.xlsx  "), std::string::npos);

  run = Command(dir, {"undo"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(Holds(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB")));
  EXPECT_NE(run.out.find(" more stations like them\n"), std::string::npos);

  // Undone, the sorted columns stay undone: the sheet imported again
  // changes nothing, and no command tells of sorted columns or sends the
  // technician to undo the undo.
  for (const char* command : {"check", "diff", "import"}) {
    run = Command(dir, {command, "STATIONS.xlsx"});
    EXPECT_EQ(run.out.find("sorted"), std::string::npos) << command << run.out;
    EXPECT_EQ(run.out.find("stationedit undo"), std::string::npos)
        << command << run.out;
  }
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(Holds(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB")));
}

// The newcomer's second case: an export over a workbook that holds an edit
// never imported keeps it; the kept workbook imports the edit.
TEST(HistoryToolTest, ExportOverAnEditedWorkbookKeepsIt) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  ASSERT_EQ(Command(dir, {"export", "STATIONS.xlsx"}).exit_code, 0);
  std::string rows = HeaderRowXml();
  const std::vector<std::string> edited =
      SplitLines(EditLine(kSheet, 5, {{4, "WEST WING 103   "}}));
  for (int k = 0; k < kRecordCount; ++k) {
    rows += StationRowXml(k + 2, edited[k]);
  }
  const std::string workbook = WorkbookWith(rows);
  dir.Write("STATIONS.xlsx", workbook);
  ToolRun run = Command(dir, {"diff", "STATIONS.xlsx"});
  EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1),
            "1 of 512 stations would change\n");

  run = Command(dir, {"export", "STATIONS.xlsx"});
  EXPECT_EQ(run.out.substr(0, run.out.find("Wiping")),
            KeptSheetLine("STATIONS.xlsx", 1));
  EXPECT_TRUE(
      Holds(dir.Read("STATIONS.history/sheet-0001-STATIONS.xlsx"), workbook));
  run = Command(dir, {"diff", "STATIONS.xlsx"});
  EXPECT_EQ(run.out, "0 of 512 stations would change\n");

  dir.Write("Kept.xlsx", workbook);
  ASSERT_EQ(Command(dir, {"import", "Kept.xlsx"}).exit_code, 0);
  EXPECT_TRUE(Holds(dir.Read("STATIONS.DB"), ImportOf(kEditedSheet)));
}

// The technician's cases: the keep line names the kept sheet and the
// command that imports it, which does; history lists the sheet with its
// edits; the folder of the history is no folder to work in, and nothing is
// written there.
TEST(HistoryToolTest, KeptSheetComesBackByTheCommandItsLineNames) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  dir.Write("STATIONS.csv", kEditedSheet);
  ToolRun run = Command(dir, {"export"});
  const std::string line = KeptSheetLine("STATIONS.csv", 1);
  EXPECT_EQ(run.out.substr(0, run.out.find("Wiping")), line);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(Holds(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB")));

  run = Command(dir, {"history"});
  EXPECT_EQ(Normalized(run.out),
            "STATIONS.history holds no version of STATIONS.DB yet.\n"
            "Sheets that an export replaced while they held edits never "
            "imported (stationedit import imports one):\n"
            "   1  TIME  WHO  STATIONS.history/sheet-0001-STATIONS.csv  1 "
            "station never imported\n");
  EXPECT_EQ(run.exit_code, 0);

  // "...: stationedit import STATIONS.history/sheet-0001-STATIONS.csv
  // imports it."
  const size_t command = line.find("stationedit import ") + 19;
  const std::string kept =
      line.substr(command, line.find(' ', command) - command);
  ASSERT_EQ(kept, "STATIONS.history/sheet-0001-STATIONS.csv");
  run = Command(dir, {"import", kept});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Holds(dir.Read("STATIONS.DB"), ImportOf(kEditedSheet)));
  run = Command(dir, {"history"});
  EXPECT_EQ(Normalized(run.out),
            "   1  TIME  WHO  import STATIONS.history/sheet-0001-STATIONS.csv  "
            "1 station changed\n"
            "Sheets that an export replaced while they held edits never "
            "imported (stationedit import imports one):\n"
            "   1  TIME  WHO  STATIONS.history/sheet-0001-STATIONS.csv  "
            "imported by step 1\n");

  const std::vector<std::string> names = dir.Names("STATIONS.history");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-C", "STATIONS.history", "import",
                                 "sheet-0001-STATIONS.csv"},
        std::vector<std::string>{"-C", "STATIONS.history"},
        std::vector<std::string>{"export", "STATIONS.history/STATIONS.csv"}}) {
    run = Command(dir, args);
    EXPECT_EQ(run.exit_code, 2) << args.back();
    EXPECT_EQ(run.out, "") << args.back();
    EXPECT_NE(run.err.find("STATIONS.history"), std::string::npos)
        << args.back();
  }
  EXPECT_EQ(Command(dir, {"-C", "STATIONS.history", "check",
                          "sheet-0001-STATIONS.csv"})
                .err,
            "stationedit: the working folder is inside STATIONS.history, "
            "which keeps the versions of the STATIONS.DB beside it: work in "
            "the folder that holds STATIONS.history\nTry 'stationedit "
            "--help' for more information.\n");
  EXPECT_EQ(dir.Names("STATIONS.history"), names);
  EXPECT_TRUE(Holds(dir.Read("STATIONS.DB"), ImportOf(kEditedSheet)));
}

// A full disk is named in every command that writes, on lines of its own
// after the row of marks, and nothing is changed: the installation on a
// small file system of its own, filled but for a few pages.
TEST(HistoryToolTest, FullDiskIsNamedByEveryCommandThatWrites) {
  const std::string kFull = " is full: make room on it, then try again.";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string file;
    std::string before;  // What the command prints before its stop.
  } cases[] = {
      {"import",
       {"import", "../STATIONS.csv"},
       "STATIONS.DB",
       "Wiping the pre-existing binary file.\n\nWriting records from "
       "../STATIONS.csv file into STATIONS.DB file\n" +
           std::string(512, '.') + "\n"},
      {"undo", {"undo"}, "STATIONS.DB", ""},
      {"export",
       {"export"},
       "STATIONS.csv",
       "Wiping the pre-existing .csv file.\n\nReading records from "
       "STATIONS.DB file into STATIONS.csv file\n" +
           std::string(512, '.') + "\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    SmallFileSystem disk(dir.PathOf("full"), "size=1m");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    dir.Write("full/STATIONS.DB", SampleFile("STATIONS.DB"));
    dir.Write("full/STATIONS.csv", SampleFile("STATIONS.csv"));
    dir.Write("STATIONS.csv", kEditedSheet);
    ASSERT_EQ(
        Command(dir, {"-C", "full", "import", "../STATIONS.csv"}).exit_code, 0);
    ASSERT_EQ(Command(dir, {"-C", "full", "export"}).exit_code, 0);
    // Room for a record, not for a database or a sheet.
    struct statvfs room;
    ASSERT_EQ(statvfs(dir.PathOf("full").c_str(), &room), 0);
    dir.Write("full/filler",
              std::string(room.f_bavail * room.f_frsize - 32 * 1024, 'x'));
    dir.Write("STATIONS.csv", kSheet);
    const std::string db = *dir.Read("full/STATIONS.DB");
    const std::vector<std::string> names = dir.Names("full");
    const std::vector<std::string> history = dir.Names("full/STATIONS.history");
    std::vector<std::string> args = {"-C", "full"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun run = Command(dir, args);
    EXPECT_EQ(run.out, c.before + "ERROR could not write " + c.file +
                           " file!\nThe disk of " + c.file + kFull + "\n" +
                           kExiting + "\n")
        << c.name;
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_TRUE(Holds(dir.Read("full/STATIONS.DB"), db)) << c.name;
    EXPECT_EQ(dir.Names("full"), names) << c.name;
    EXPECT_EQ(dir.Names("full/STATIONS.history"), history) << c.name;
  }
}

// A STATIONS.history that is a symbolic link is not followed, nor written
// through; a kept version that is a link to a database elsewhere is never
// put back.
TEST(HistoryToolTest, LinksInTheHistoryAreNeverFollowed) {
  if (ToolIsWindows()) {
    GTEST_SKIP() << "symbolic links are POSIX's here; "
                    "StoreNeighboursTest holds the same for every platform";
  }
  ScratchDir dir, elsewhere;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  dir.Write("STATIONS.csv", kEditedSheet);
  ASSERT_EQ(
      symlink(elsewhere.path().c_str(), dir.PathOf("STATIONS.history").c_str()),
      0);
  ToolRun run = Command(dir, {"import"});
  EXPECT_EQ(run.out,
            "ERROR could not keep the previous STATIONS.DB file in "
            "STATIONS.history!\nSTATIONS.history is a symbolic link, which "
            "stationedit never follows: put a folder of its own in its place, "
            "then try again.\n" +
                kExiting + "\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(elsewhere.Names(), std::vector<std::string>());
  EXPECT_TRUE(Holds(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB")));

  ASSERT_EQ(unlink(dir.PathOf("STATIONS.history").c_str()), 0);
  ASSERT_EQ(Command(dir, {"import"}).exit_code, 0);
  elsewhere.Write("STATIONS.DB", ImportOf(kEditedSheet));
  ASSERT_EQ(unlink(dir.PathOf("STATIONS.history/0001.DB").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.PathOf("STATIONS.DB").c_str(),
                    dir.PathOf("STATIONS.history/0001.DB").c_str()),
            0);
  run = Command(dir, {"undo"});
  EXPECT_EQ(run.out,
            "ERROR version 1 is damaged and is never put back: 0001.DB is a "
            "symbolic link, which stationedit never follows!\nNothing was "
            "changed: stationedit history lists the versions it keeps.\n" +
                kExiting + "\n");
  EXPECT_TRUE(Holds(dir.Read("STATIONS.DB"), ImportOf(kEditedSheet)));
}

}  // namespace
