// What the tool meets beside it: other runs at the same moment, files of the
// user's next to the station table, a closed output pipe, a folder it may
// not write, another user's file, and inputs of any size.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console.h"
#include "fixtures.h"
#include "temporaryname.h"
#include "tool_runner.h"

namespace {

const std::string kWipeDb = "Wiping the pre-existing binary file.\n";
const std::string kWipeCsv = "Wiping the pre-existing .csv file.\n";

const std::string kImportRun =
    kWipeDb +
    "\nWriting records from STATIONS.csv file into STATIONS.DB file\n" +
    std::string(512, '.');
const std::string kExportRun =
    kWipeCsv +
    "\nReading records from STATIONS.DB file into STATIONS.csv file\n" +
    std::string(512, '.');

const std::vector<std::string> kBothFiles = {"STATIONS.DB", "STATIONS.csv"};

// A complete installation: both files, which every refused run leaves as
// they are.
void WriteInstallation(const ScratchDir& dir) {
  dir.Write("STATIONS.DB", ValidDatabase());
  dir.Write("STATIONS.csv", ValidSheet());
}

void ExpectInstallationUnchanged(const ScratchDir& dir, const char* key) {
  EXPECT_EQ(dir.Read("STATIONS.DB"), ValidDatabase()) << key;
  EXPECT_EQ(dir.Read("STATIONS.csv"), ValidSheet()) << key;
}

// What the menu shows when `file` cannot be replaced for the reason that
// `cause` names.
std::string CannotWriteText(const std::string& file, const std::string& cause) {
  return kMenu +
         FatalStopText({"ERROR could not write " + file + " file!", cause,
                        "Program exiting to allow user to correct."});
}

// Holds the lock that a live run holds on a folder: an flock on POSIX, and
// for a Windows tool the lock itself, taken by a program of its build.
class LiveRun {
 public:
  explicit LiveRun(const ScratchDir& dir) {
    if (ToolIsWindows()) {
      windows_ = std::make_unique<WindowsHolder>(dir.PathOf("STATIONS.csv"),
                                                 /*folder=*/true);
    } else {
      folder_ = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      EXPECT_EQ(flock(folder_, LOCK_EX), 0);
    }
  }
  ~LiveRun() {
    if (folder_ < 0) return;
    // Unlocked first: a tool started meanwhile may hold a copy of the
    // descriptor until it has exec'd.
    flock(folder_, LOCK_UN);
    close(folder_);
  }

 private:
  int folder_ = -1;
  std::unique_ptr<WindowsHolder> windows_;
};

// A file locked by a live run is waited for; one that stays locked past the
// wait is refused as busy, with nothing changed.
TEST(NeighboursTest, RunWaitsForALiveRunAndGivesUpWhenItStaysBusy) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  dir.Write("STATIONS.csv", "old\r\n");
  auto live = std::make_unique<LiveRun>(dir);
  std::thread release([&live] {
    usleep(500000);
    live.reset();
  });
  ToolRun waited = RunTool(dir, "RE");
  release.join();
  EXPECT_EQ(waited.out, kMenu + KeptSheetLine("STATIONS.csv", 512) +
                            kExportRun + kMenu + "Exiting Program\n");
  EXPECT_EQ(dir.Read("STATIONS.csv"), ValidSheet());

  dir.Write("STATIONS.csv", "old\r\n");
  const std::vector<std::string> before = dir.Names();
  live = std::make_unique<LiveRun>(dir);
  ToolRun refused = RunTool(dir, "R");
  EXPECT_EQ(
      refused.out,
      kMenu + FatalStopText({"ERROR could not write STATIONS.csv file: "
                             "another stationedit is busy in its folder!",
                             "Wait until the other run has finished, "
                             "then try again.",
                             "Program exiting to allow user to correct."}));
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(dir.Read("STATIONS.csv"), "old\r\n");
  // On Windows the live run's lock is a file in the folder while it lives.
  std::vector<std::string> names = dir.Names();
  std::erase(names, ".stationedit.lock");
  EXPECT_EQ(names, before);
  EXPECT_EQ(dir.Read("STATIONS.history/sheet-0002-STATIONS.csv"), std::nullopt);
}

// A file that merely looks like a temporary one, or is the user's, stays.
TEST(NeighboursTest, OnlyTheTargetAndTheToolsOwnTemporaryFilesAreTouched) {
  if (ToolIsWindows()) {
    GTEST_SKIP()
        << "needs a symbolic link and an flock; "
           "FileReplacerTest.OnlyStaleTemporaryFilesOfTheToolAreRemoved "
           "shows the same for Windows in-process";
  }
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  ASSERT_EQ(mkdir(dir.PathOf("docs").c_str(), 0755), 0);
  dir.Write("docs/stations-sheet.csv", "old\r\n");
  dir.Write("docs/stations-sheet.csv.tmp", "the user's own file");
  dir.Write("STATIONS.csv.tmp", "another of the user's files");
  ASSERT_EQ(
      symlink("docs/stations-sheet.csv", dir.PathOf("STATIONS.csv").c_str()),
      0);
  // A live run's temporary file: it holds a lock on it.
  const std::string live_name =
      "docs/" + TemporaryName("stations-sheet.csv", 1);
  const std::string stale_name =
      "docs/" + TemporaryName("stations-sheet.csv", 2);
  int live = open(dir.PathOf(live_name).c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  dir.Write(stale_name, "killed run");
  dir.Write("docs/.stations-sheet.csv.stationedit-backup", "the user's");
  ASSERT_EQ(RunTool(dir, "RE").exit_code, 0);
  close(live);
  EXPECT_EQ(dir.Read("docs/stations-sheet.csv"), ValidSheet());
  EXPECT_EQ(dir.Read("docs/stations-sheet.csv.tmp"), "the user's own file");
  EXPECT_EQ(dir.Read("STATIONS.csv.tmp"), "another of the user's files");
  EXPECT_TRUE(dir.Read(live_name));
  EXPECT_FALSE(dir.Read(stale_name));
  EXPECT_EQ(dir.Read("docs/.stations-sheet.csv.stationedit-backup"),
            "the user's");
}

// A spreadsheet program keeps the file it shows open and lets no one else
// write it. The conversion then stops as for any file it may not write, and
// both files stay as they were.
TEST(NeighboursTest, FileHeldOpenByASpreadsheetProgramStopsTheConversion) {
  if (!ToolIsWindows()) {
    GTEST_SKIP() << "POSIX has no mandatory locks: no program can keep "
                    "others from writing a file";
  }
  for (const Conversion& c : kConversions) {
    ScratchDir dir;
    WriteInstallation(dir);
    dir.Write(c.output, "held by another program");
    ToolRun run;
    {
      WindowsHolder spreadsheet(dir.PathOf(c.output));
      run = RunTool(dir, c.key);
    }
    const std::string file = c.output;
    EXPECT_EQ(run.out,
              CannotWriteText(file, file + " is open in another program: "
                                           "close it there, then try again."))
        << c.key;
    EXPECT_EQ(run.exit_code, 1) << c.key;
    EXPECT_EQ(dir.Read(c.output), "held by another program") << c.key;
    EXPECT_EQ(dir.Names(), kBothFiles) << c.key;
  }
}

// Watches the directory while the import writes a database that did not
// exist: the only event of its name is the final rename.
TEST(NeighboursTest, MissingDatabaseAppearsOnlyByTheFinalRename) {
  ScratchDir dir;
  dir.Write("STATIONS.csv", ValidSheet());
  int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(),
                              IN_CREATE | IN_DELETE | IN_MOVED_TO),
            0);
  ASSERT_EQ(RunTool(dir, "WE").exit_code, 0);
  std::vector<std::string> events;
  alignas(inotify_event) char buffer[65536];
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(p);
      if (event->len > 0 && std::string(event->name) == "STATIONS.DB") {
        events.push_back(event->mask & IN_CREATE   ? "created"
                         : event->mask & IN_DELETE ? "deleted"
                                                   : "renamed in");
      }
      p += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  EXPECT_EQ(events, std::vector<std::string>{"renamed in"});
  EXPECT_EQ(dir.Read("STATIONS.DB"), ValidDatabase());
}

// `printf RE | stationedit | head -c 300`: the reader of standard output
// goes early, and the conversion still finishes whole.
TEST(NeighboursTest, ClosedOutputPipeNeverCutsAConversionShort) {
  for (int run = 0; run < 20; ++run) {
    ScratchDir dir;
    dir.Write("STATIONS.DB", ValidDatabase());
    dir.Write("STATIONS.csv", "old\r\n");
    ToolRun r = RunTool(dir, "RE", {.output_bytes = 300});
    EXPECT_EQ(r.signal, 0) << "run " << run;
    EXPECT_EQ(r.exit_code, 0) << "run " << run;
    EXPECT_EQ(dir.Read("STATIONS.csv"), ValidSheet()) << "run " << run;
    EXPECT_EQ(dir.Read("STATIONS.history/sheet-0001-STATIONS.csv"), "old\r\n")
        << "run " << run;
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"STATIONS.DB", "STATIONS.csv",
                                        "STATIONS.history"}))
        << "run " << run;
  }
}

// In a folder the user may not write, the refusal comes before the
// "Wiping" line, and nothing changes.
TEST(NeighboursTest, ReadOnlyFolderIsRefusedBeforeTheWipingLine) {
  if (ToolIsWindows() && geteuid() == 0) {
    GTEST_SKIP() << "under Wine the wineserver creates files for the tool, "
                    "with its own rights, and it runs as root here";
  }
  for (const Conversion& c : kConversions) {
    ScratchDir dir;
    WriteInstallation(dir);
    chmod(dir.PathOf("STATIONS.DB").c_str(), 0666);
    chmod(dir.PathOf("STATIONS.csv").c_str(), 0666);
    chmod(dir.path().c_str(), 0555);
    ToolRun run = RunTool(dir, c.key, {.unprivileged = true});
    const std::string file = c.output;
    EXPECT_EQ(run.out,
              CannotWriteText(file, "The folder of " + file +
                                        " may not be written: ask for the "
                                        "right to, then try again."))
        << c.key;
    EXPECT_EQ(run.exit_code, 1) << c.key;
    ExpectInstallationUnchanged(dir, c.key);
    EXPECT_EQ(dir.Names(), kBothFiles) << c.key;
  }
}

// In a shared folder with the sticky bit, only a file's owner may replace
// it: a conversion that may not stops before its "Wiping" line, not after
// all its marks.
TEST(NeighboursTest, AnotherUsersFileInAStickyFolderIsRefusedFirst) {
  if (ToolIsWindows()) GTEST_SKIP() << "Windows folders have no sticky bit";
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  for (const Conversion& c : kConversions) {
    ScratchDir dir;
    WriteInstallation(dir);
    for (const char* name : {"STATIONS.DB", "STATIONS.csv"}) {
      ASSERT_EQ(chown(dir.PathOf(name).c_str(), kNobody, kNobody), 0);
      chmod(dir.PathOf(name).c_str(), 0666);
    }
    ASSERT_EQ(chown(dir.path().c_str(), kNobody - 1, kNobody - 1), 0);
    chmod(dir.path().c_str(), 01777);
    ToolRun run = RunTool(dir, c.key, {.unprivileged = true});
    const std::string file = c.output;
    EXPECT_EQ(run.out,
              CannotWriteText(file, "You may not change " + file +
                                        ": ask for the right to, then try "
                                        "again."))
        << c.key;
    ExpectInstallationUnchanged(dir, c.key);
    EXPECT_EQ(dir.Names(), kBothFiles) << c.key;
  }
}

// Started with its standard streams closed, a conversion must not give a
// file it opens the number of standard output: the console's lines would
// land in the new sheet or database.
TEST(NeighboursTest, ClosedStandardStreamsNeverEndUpInAFile) {
  if (ToolIsWindows()) GTEST_SKIP() << "file numbers are the C library's";
  for (const Conversion& c : kConversions) {
    ScratchDir dir;
    WriteInstallation(dir);
    const std::string command = "cd '" + dir.path() +
                                "' && '" STATIONEDIT_BINARY "' " +
                                std::string(c.name) + " <&- >&- 2>&-";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.key;
    ExpectInstallationUnchanged(dir, c.key);
    EXPECT_EQ(dir.Names(), WithBases(kBothFiles)) << c.key;
  }
}

// A folder that may not be listed cannot be locked, so two runs there could
// not be kept apart: refused, and said why.
TEST(NeighboursTest, FolderThatMayNotBeListedIsRefused) {
  if (ToolIsWindows()) GTEST_SKIP() << "Wine keeps no permission bits";
  for (const Conversion& c : kConversions) {
    ScratchDir dir;
    WriteInstallation(dir);
    chmod(dir.PathOf("STATIONS.DB").c_str(), 0666);
    chmod(dir.PathOf("STATIONS.csv").c_str(), 0666);
    chmod(dir.path().c_str(), 0333);
    ToolRun run = RunTool(dir, c.key, {.unprivileged = true});
    chmod(dir.path().c_str(), 0755);
    const std::string file = c.output;
    EXPECT_EQ(run.out,
              CannotWriteText(file, "The folder of " + file +
                                        " may not be read, so two runs there "
                                        "could not be kept apart: ask for "
                                        "the right to read it, then try "
                                        "again."))
        << c.key;
    ExpectInstallationUnchanged(dir, c.key);
  }
}

// A service of the installation that reads STATIONS.DB every millisecond:
// no import fails because of it, whether it lets others rename the file or
// opens it as fopen() does; one that lets others rename it never fails
// because of an import. One that does not may meet the rename itself.
TEST(NeighboursTest, ImportsBesideAReaderPollingTheDatabase) {
  if (!ToolIsWindows()) {
    GTEST_SKIP() << "a reader on Linux never keeps a file from being "
                    "replaced; the Windows build is tried under Wine";
  }
  for (auto mode : {WindowsHolder::kPollSharingAll, WindowsHolder::kPoll}) {
    ScratchDir dir;
    dir.Write("STATIONS.csv", ValidSheet());
    dir.Write("STATIONS.DB", ValidDatabase());
    WindowsHolder reader(dir.PathOf("STATIONS.DB"), mode);
    int failed = 0;
    for (int i = 0; i < 30; ++i) {
      ToolRun run = RunToolWithArguments(dir, "", {"import"});
      failed += run.exit_code != 0;
      if (run.exit_code != 0) std::cout << run.out;
    }
    const std::string said = reader.Finish();
    const bool sharing_all = mode == WindowsHolder::kPollSharingAll;
    std::cout << "30 imports beside a reader "
              << (sharing_all ? "sharing all" : "as fopen()") << ": "
              << 30 - failed << " succeeded; reader:" << said;
    EXPECT_EQ(failed, 0);
    if (sharing_all) {
      EXPECT_NE(said.find(" failures 0 "), std::string::npos) << said;
    }
    EXPECT_EQ(dir.Read("STATIONS.DB"), ValidDatabase());
  }
}

// Runs that reach one folder through two drive letters (as through a second
// mapping, or from another PC on a share) still take turns: the lock lives
// in the folder.
TEST(NeighboursTest, TwoDriveLettersForOneFolderShareItsLock) {
  if (!ToolIsWindows()) GTEST_SKIP() << "drive letters are Windows'";
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr) GTEST_SKIP() << "WINEPREFIX is not set";
  // Y: as a second name for the whole file system, beside Wine's Z:.
  const std::string y = std::string(prefix) + "/dosdevices/y:";
  if (access(y.c_str(), F_OK) != 0) {
    ASSERT_EQ(symlink("/", y.c_str()), 0);
  }
  ScratchDir dir;
  dir.Write("STATIONS.csv", ValidSheet());
  dir.Write("STATIONS.DB", ValidDatabase());
  WindowsHolder live(dir.PathOf("STATIONS.DB"), WindowsHolder::kFolder);
  // While a run holds the folder through Z:, one through Y: waits, then
  // gives up.
  std::string through_y = NativePath(dir.path());
  through_y[0] = 'Y';
  ToolRun run = RunToolWithArguments(dir, "", {"-C", through_y, "import"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "ERROR could not write STATIONS.DB file: another stationedit is "
            "busy in its folder!");
  EXPECT_EQ(dir.Read("STATIONS.DB"), ValidDatabase());
  live.Finish();
  run = RunToolWithArguments(dir, "", {"-C", through_y, "import"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
}

TEST(NeighboursTest, ReplacedFilesKeepTheirOwnerAndGroup) {
  if (ToolIsWindows()) {
    GTEST_SKIP() << "a replaced file's owner and access list on Windows are "
                    "the folder's defaults; Wine does not keep either";
  }
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  dir.Write("STATIONS.csv", "old\r\n");
  for (const char* name : {"STATIONS.DB", "STATIONS.csv"}) {
    ASSERT_EQ(chown(dir.PathOf(name).c_str(), kNobody, kNobody + 1), 0);
  }
  ASSERT_EQ(RunTool(dir, "RWE").exit_code, 0);
  for (const char* name : {"STATIONS.DB", "STATIONS.csv"}) {
    struct stat st;
    ASSERT_EQ(stat(dir.PathOf(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody) << name;
    EXPECT_EQ(st.st_gid, kNobody + 1) << name;
  }
}

}  // namespace
