// A conversion ended by a signal at any moment leaves the old or the new
// file, whole, and no temporary file (after SIGKILL, at most one stale one,
// which the next run clears away); its history, whole versions only.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "stationrecord.h"
#include "temporaryname.h"
#include "tool_runner.h"

namespace {

// A conversion with the bytes of its input, and of its output before and
// after.
struct Files {
  Conversion conversion;
  std::string input, old_output, new_output;
};

Files Import() {
  std::string old_db = ValidDatabase();
  old_db[5] = 'Z';
  return {kImport, ValidSheet(), old_db, ValidDatabase()};
}

Files Export() {
  return {kExport, ValidDatabase(), "an old sheet\r\n", ValidSheet()};
}

// What a history folder holds: NNNN.txt without its NNNN.DB, or
// sheet-NNNN.txt without its sheet (a half entry, never allowed), NNNN.DB
// without its NNNN.txt (what a killed run kept before its step was
// written, which the next run sweeps), the tool's temporary files, and
// whether every kept file is `kept`.
struct HistoryFiles {
  int half = 0, unfinished = 0, temporaries = 0;
  bool all_kept = true;
};

// Tells what the history holds; with `sweep`, removes what killed runs left
// there first.
HistoryFiles InHistory(const ScratchDir& dir, const std::string& kept,
                       bool sweep = false) {
  HistoryFiles files;
  const std::vector<std::string> names = dir.Names("STATIONS.history");
  const auto has = [&names](const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  const auto has_sheet = [&names](const std::string& record) {
    const std::string start = record.substr(0, record.size() - 4) + "-";
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return n.starts_with(start);
    });
  };
  for (const std::string& name : names) {
    const std::string path = "STATIONS.history/" + name;
    if (name.starts_with("sheet-") && name.ends_with(".txt") &&
        name.size() == 14) {
      files.half += !has_sheet(name);
    } else if (name.ends_with(".txt")) {
      files.half += !has(name.substr(0, name.size() - 4) + ".DB");
    } else if (name.ends_with(".DB")) {
      if (has(name.substr(0, name.size() - 3) + ".txt")) {
        files.all_kept = files.all_kept && dir.Read(path) == kept;
      } else {
        ++files.unfinished;
        if (sweep) unlink(dir.PathOf(path).c_str());
      }
    } else if (name.starts_with("sheet-")) {
      files.all_kept = files.all_kept && dir.Read(path) == kept;
    } else if (name.starts_with("base-") && name.size() == 13) {
      // A sheet's base: whole where it ends in one of the two databases.
      const auto base = dir.Read(path);
      files.half += !base.has_value() || base->size() <= kDatabaseSize ||
                    (!base->ends_with(ValidDatabase()) &&
                     !base->ends_with(Import().old_output));
    } else {
      ++files.temporaries;
      if (sweep) unlink(dir.PathOf(path).c_str());
    }
  }
  return files;
}

// How long the conversion takes from the start of the process until the
// menu is shown again, the median of a few runs.
std::chrono::microseconds RunLength(const Files& c) {
  std::vector<std::chrono::microseconds> lengths;
  for (int i = 0; i < 5; ++i) {
    ScratchDir dir;
    dir.Write(c.conversion.input, c.input);
    dir.Write(c.conversion.output, c.old_output);
    auto start = std::chrono::steady_clock::now();
    RunningTool tool(dir, c.conversion.key);
    while (tool.ReadOutput().find(std::string(512, '.') + "\n\n") ==
           std::string::npos) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
        ADD_FAILURE() << c.conversion.name << " did not finish";
        break;
      }
    }
    lengths.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start));
  }
  std::sort(lengths.begin(), lengths.end());
  return lengths[lengths.size() / 2];
}

void SleepFor(std::chrono::microseconds delay) {
  timespec t = {static_cast<time_t>(delay.count() / 1000000),
                static_cast<long>(delay.count() % 1000000) * 1000};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) != 0) {
  }
}

// Removes the sheet's base that an earlier run recorded: each run imports
// the sheet as if it were new, or it would merge it with the database that
// the run before it wrote, and leave the old database as the merge.
void ForgetTheSheetsBase(const ScratchDir& dir) {
  for (const std::string& name : dir.Names("STATIONS.history")) {
    if (name.starts_with("base-")) {
      unlink(dir.PathOf("STATIONS.history/" + name).c_str());
    }
  }
}

void InterruptAtRandomMoments(const Files& c) {
  const std::chrono::microseconds length = RunLength(c);
  std::mt19937 random(20261215);
  std::uniform_int_distribution<long> delay(0, length.count() * 13 / 10);
  // A Windows program meets no signals: its Ctrl-C, Ctrl-Break and console
  // close reach a control handler (WindowsInterruptDeathTest), and what Wine
  // does with a POSIX signal is Wine's business. SIGKILL stands for
  // TerminateProcess and a power cut, which no handler sees.
  const std::vector<int> signals =
      ToolIsWindows()
          ? std::vector<int>{SIGKILL}
          : std::vector<int>{SIGKILL, SIGTERM, SIGINT, SIGQUIT, SIGABRT};
  int before_wipe = 0, during_writes = 0, after_rename = 0;
  int stale_after_kill = 0;

  ScratchDir dir;
  dir.Write(c.conversion.input, c.input);
  // A run under Wine or the sanitizers takes some ten times as long.
  const int runs = ToolIsWindows() || kSanitized ? 100 : 300;
  for (int run = 0; run < runs; ++run) {
    const int signal = signals[run % signals.size()];
    dir.Write(c.conversion.output, c.old_output);
    ForgetTheSheetsBase(dir);
    // A stale temporary file of an earlier SIGKILL is not this run's.
    if (signal != SIGKILL) {
      for (const std::string& name : dir.TemporaryNames()) {
        unlink(dir.PathOf(name).c_str());
      }
      InHistory(dir, c.old_output, /*sweep=*/true);
    }
    RunningTool tool(dir, c.conversion.key);
    SleepFor(std::chrono::microseconds(delay(random)));
    int status = tool.KillAndWait(signal);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << c.conversion.name << " run " << run;

    std::string output = *dir.Read(c.conversion.output);
    ASSERT_TRUE(output == c.old_output || output == c.new_output)
        << c.conversion.name << " run " << run << ": a file of "
        << output.size() << " bytes, neither old nor new";
    if (tool.ReadOutput().find(c.conversion.wipe_message) ==
        std::string::npos) {
      ++before_wipe;
    } else if (output == c.new_output) {
      ++after_rename;
    } else {
      ++during_writes;
    }

    // Each run clears away what killed runs left before it. The folder's
    // lock file of a Windows run may outlive a SIGKILL for a moment under
    // Wine; the next run takes it over and it goes when that run ends.
    const size_t stale = dir.TemporaryNames().size();
    ASSERT_LE(stale, 1u) << c.conversion.name << " run " << run;
    std::vector<std::string> names = dir.Names();
    if (ToolIsWindows()) std::erase(names, ".stationedit.lock");
    std::erase(names, "STATIONS.history");
    ASSERT_EQ(names.size(), 2 + stale) << c.conversion.name << " run " << run;
    if (signal != SIGKILL) {
      ASSERT_FALSE(stale) << c.conversion.name << " run " << run << " signal "
                          << signal;
    }
    // The history holds whole versions of what was replaced, never half
    // of one; only SIGKILL may leave what the next run sweeps: the kept
    // database, and the temporary file of its record when the kill came
    // while that was written.
    const HistoryFiles history = InHistory(dir, c.old_output);
    ASSERT_EQ(history.half, 0) << c.conversion.name << " run " << run;
    ASSERT_TRUE(history.all_kept) << c.conversion.name << " run " << run;
    ASSERT_LE(history.unfinished, signal == SIGKILL ? 1 : 0)
        << c.conversion.name << " run " << run << " signal " << signal;
    ASSERT_LE(history.temporaries, signal == SIGKILL ? 1 : 0)
        << c.conversion.name << " run " << run << " signal " << signal;
    stale_after_kill += stale;
  }
  std::cout << c.conversion.name << ": " << before_wipe
            << " runs ended before the wipe "
            << "message, " << during_writes << " during the writes, "
            << after_rename << " after the rename (run length "
            << length.count() << " us); " << stale_after_kill
            << " SIGKILLs left a temporary file\n";
  EXPECT_GT(during_writes + before_wipe, 0) << "no run was cut short";
  EXPECT_GT(after_rename, 0) << "no run finished";

  // A complete run clears away what a killed one left.
  dir.Write(c.conversion.output, c.old_output);
  ForgetTheSheetsBase(dir);
  dir.Write(TemporaryName(c.conversion.output, 99),
            c.new_output.substr(0, 1000));
  ToolRun run = RunTool(dir, std::string(c.conversion.key) + "E");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.Read(c.conversion.output), c.new_output);
  EXPECT_EQ(dir.Names().size(), 3u);
  const HistoryFiles history = InHistory(dir, c.old_output);
  EXPECT_EQ(history.half + history.unfinished + history.temporaries, 0);
}

TEST(InterruptTest, ImportLeavesTheOldOrTheNewDatabase) {
  InterruptAtRandomMoments(Import());
}

TEST(InterruptTest, ExportLeavesTheOldOrTheNewSheet) {
  InterruptAtRandomMoments(Export());
}

}  // namespace
