// The long runs: a thousand rounds of export and import in one process (the
// files stay those of the first round and the peak memory does not grow),
// conversions by the hundred at once, and inputs of 500 MB.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "console.h"
#include "fixtures.h"
#include "tool_runner.h"

namespace {

const std::string kImportRun =
    "Wiping the pre-existing binary file.\n"
    "\nWriting records from STATIONS.csv file into STATIONS.DB file\n" +
    std::string(512, '.');
const std::string kExportRun =
    "Wiping the pre-existing .csv file.\n"
    "\nReading records from STATIONS.DB file into STATIONS.csv file\n" +
    std::string(512, '.');

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The process's peak resident memory so far, from /proc.
long PeakMemoryKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Waits until the tool has shown its menu `count` times in all.
bool WaitForMenus(RunningTool& tool, size_t count) {
  const std::string menu_end = "E = Exit from Menu\n\n";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  size_t seen = 0, from = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string& out = tool.ReadOutput();
    for (size_t at; (at = out.find(menu_end, from)) != std::string::npos;) {
      ++seen;
      from = at + menu_end.size();
    }
    if (seen >= count) return true;
    usleep(1000);
  }
  return false;
}

std::string Cycles(int count) {
  std::string keys;
  for (int i = 0; i < count; ++i) keys += "RW";
  return keys;
}

TEST(LongRunTest, ThousandCyclesKeepTheFilesAndTheMemory) {
  if (kSanitized) {
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine, so "
                    "peak memory grows by design; the plain build measures it";
  }
  ScratchDir first;
  first.Write("STATIONS.DB", ValidDatabase());
  ASSERT_EQ(RunTool(first, "RWE").exit_code, 0);

  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  RunningTool tool(dir, Cycles(10));
  ASSERT_TRUE(WaitForMenus(tool, 1 + 20));
  const long after_ten = PeakMemoryKb(tool.pid());
  tool.Send(Cycles(990));
  ASSERT_TRUE(WaitForMenus(tool, 1 + 2000));
  const long after_thousand = PeakMemoryKb(tool.pid());
  tool.KillAndWait(SIGTERM);

  EXPECT_EQ(dir.Read("STATIONS.DB"), first.Read("STATIONS.DB"));
  EXPECT_EQ(dir.Read("STATIONS.csv"), first.Read("STATIONS.csv"));
  EXPECT_EQ(dir.Names(), first.Names());
  std::cout << "peak memory: " << after_ten << " KiB after 10 cycles, "
            << after_thousand << " KiB after 1000\n";
  EXPECT_GT(after_ten, 0);
  // Under Wine the figure is Wine's process too, whose own heap takes 0 to
  // 124 KiB more over the same session from one run to the next: no measure
  // of the tool's memory. The files are still checked above.
  if (!ToolIsWindows()) {
    EXPECT_LE(after_thousand, after_ten);
  }
}

// Twenty imports and twenty exports at once, again and again, with a
// watcher reading both files all the while. Every file ever seen is one that
// some run wrote whole (or the file as it was), every run either finishes
// with the menu's lines or stops as busy, and nothing is left behind.
TEST(LongRunTest, ConversionsAtOnceNeverLoseOrMixAFile) {
  // The sheet and the database differ, so that each file has two complete
  // forms: W makes `edited_db` of `edited_sheet`, R makes ValidSheet() of
  // ValidDatabase() and `edited_sheet` of `edited_db`.
  const std::string edited_sheet = ReplaceLines(
      ValidSheet(),
      {{1, SplitLines(ValidSheet())[0].replace(4, 4, "ZZZZ") + "\r\n"}});
  std::string edited_db = ValidDatabase();
  edited_db.replace(5, 4, "ZZZZ");
  const std::vector<std::string> good_dbs = {ValidDatabase(), edited_db};
  const std::vector<std::string> good_sheets = {ValidSheet(), edited_sheet};
  auto is_one_of = [](const std::optional<std::string>& file,
                      const std::vector<std::string>& forms) {
    return file && std::find(forms.begin(), forms.end(), *file) != forms.end();
  };

  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  dir.Write("STATIONS.csv", edited_sheet);
  chmod(dir.PathOf("STATIONS.DB").c_str(), 0640);
  chmod(dir.PathOf("STATIONS.csv").c_str(), 0604);

  int samples = 0, bad_samples = 0, busy = 0;
  for (int round = 0; round < 5; ++round) {
    std::atomic<bool> running = true;
    std::thread watcher([&] {
      while (running) {
        ++samples;
        if (!is_one_of(dir.Read("STATIONS.DB"), good_dbs)) ++bad_samples;
        if (!is_one_of(dir.Read("STATIONS.csv"), good_sheets)) ++bad_samples;
      }
    });
    std::vector<ToolRun> runs(40);
    std::vector<std::thread> starters;
    for (int i = 0; i < 40; ++i) {
      starters.emplace_back(
          [&, i] { runs[i] = RunTool(dir, i % 2 ? "RE" : "WE"); });
    }
    for (std::thread& t : starters) t.join();
    running = false;
    watcher.join();

    for (int i = 0; i < 40; ++i) {
      const std::string& file = i % 2 ? "STATIONS.csv" : "STATIONS.DB";
      const std::string done = kMenu + (i % 2 ? kExportRun : kImportRun) +
                               kMenu + "Exiting Program\n";
      // An export over the sheet of the other database keeps it first.
      const std::string done_kept = kMenu + KeptSheetLine("STATIONS.csv", 1) +
                                    kExportRun + kMenu + "Exiting Program\n";
      const std::string refused =
          kMenu + FatalStopText({"ERROR could not write " + file +
                                     " file: another stationedit is busy in "
                                     "its folder!",
                                 "Wait until the other run has finished, then "
                                 "try again.",
                                 "Program exiting to allow user to correct."});
      ASSERT_TRUE(runs[i].out == done || runs[i].out == refused ||
                  (i % 2 == 1 && runs[i].out == done_kept))
          << "run " << i << " of round " << round << ":\n"
          << runs[i].out << "\nstandard error: " << runs[i].err
          << "\nexit status " << runs[i].exit_code << ", signal "
          << runs[i].signal;
      EXPECT_EQ(runs[i].exit_code, runs[i].out == refused ? 1 : 0);
      busy += runs[i].out == refused;
    }
    EXPECT_TRUE(is_one_of(dir.Read("STATIONS.DB"), good_dbs));
    EXPECT_TRUE(is_one_of(dir.Read("STATIONS.csv"), good_sheets));
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"STATIONS.DB", "STATIONS.csv",
                                        "STATIONS.history"}))
        << "round " << round;
    // What the runs replaced is kept whole, each version with its step.
    const std::vector<std::string> kept = dir.Names("STATIONS.history");
    for (const std::string& name : kept) {
      const auto file = dir.Read("STATIONS.history/" + name);
      if (name.starts_with("base-")) {
        // A sheet's base: its record, then a database the runs wrote.
        ASSERT_TRUE(file.has_value() && file->size() > kDatabaseSize) << name;
        EXPECT_TRUE(is_one_of(file->substr(file->size() - kDatabaseSize),
                              good_dbs))
            << name;
      } else if (name.ends_with(".DB")) {
        EXPECT_TRUE(is_one_of(file, good_dbs)) << name;
        EXPECT_NE(std::find(kept.begin(), kept.end(),
                            name.substr(0, name.size() - 3) + ".txt"),
                  kept.end())
            << name;
      } else if (!name.ends_with(".txt")) {
        EXPECT_TRUE(is_one_of(file, good_sheets)) << name;
      }
    }
  }
  EXPECT_EQ(bad_samples, 0) << "of " << samples << " samples";
  if (!ToolIsWindows()) {  // Windows files have no permission bits.
    EXPECT_EQ(ModeOf(dir.PathOf("STATIONS.DB")), 0640u);
    EXPECT_EQ(ModeOf(dir.PathOf("STATIONS.csv")), 0604u);
  }
  std::cout << "200 runs at once, 40 at a time: " << samples
            << " samples of both files, " << bad_samples
            << " empty, partial or mixed; " << busy
            << " runs refused as busy\n";
}

// A 500 MB sheet and a 500 MB database (sparse: all NUL bytes) are read in
// small pieces: only their first 512 lines or records count.
TEST(LongRunTest, HugeInputsKeepMemorySmall) {
  if (kSanitized) {
    GTEST_SKIP() << "AddressSanitizer's shadow memory alone is larger; the "
                    "plain build measures it";
  }
  if (ToolIsWindows()) {
    GTEST_SKIP() << "Wine's own memory would be most of the figure";
  }
  constexpr off_t kHuge = 500 * 1000 * 1000;
  struct Case {
    const char* name;
    const char* file;
    const char* key;
    int exit_code;  // A sheet of NUL bytes is one line: W refuses it.
  };
  for (const Case& c : {Case{"sheet", "STATIONS.csv", "W", 1},
                        Case{"database", "STATIONS.DB", "R", 0}}) {
    ScratchDir dir;
    dir.Write(c.file, "");
    ASSERT_EQ(truncate(dir.PathOf(c.file).c_str(), kHuge), 0);
    ToolRun run = RunTool(dir, std::string(c.key) + "E");
    std::cout << "500 MB " << c.name << ": peak memory " << run.max_rss_kb
              << " KiB\n";
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    EXPECT_LT(run.max_rss_kb, 8 * 1024) << c.name;
  }
}

}  // namespace
