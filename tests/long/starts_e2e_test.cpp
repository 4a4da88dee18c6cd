// A thousand short runs, twenty at a time: every one of them prints all it
// has to say before its process ends, whether it leaves by the menu's E or
// by a stop. Under Wine this is also a thousand starts of a Windows
// program, each of which had a chance of about 1 in 5,000 to end before
// the program ran while Wine's heap could land anywhere (see Exec in
// tests/tool_runner.cpp).

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "tool_runner.h"

namespace {

struct ShortRun {
  const char* name;
  const char* keys;
  std::string out;
  int exit_code;
};

TEST(StartsTest, ThousandRunsEachPrintAllTheyHaveToSay) {
  // In a folder without the sheet, W stops, pauses, meets the end of its
  // keys and leaves through exit(); E returns from main().
  const std::vector<ShortRun> kinds = {
      {"E", "E", std::string(kMenu) + "Exiting Program\n", 0},
      {"W", "W",
       kMenu + FatalStopText({"ERROR could not find STATIONS.csv file!",
                              "Verify that file is in same directory with "
                              "program."}),
       1},
  };
  // The thousand are for Wine's starts; a run under the sanitizers takes
  // some ten times as long, and two hundred show its output whole.
  const int runs = kSanitized ? 200 : 1000;
  constexpr int kAtOnce = 20;
  std::atomic<int> next = 0, failed = 0;
  std::mutex report_lock;
  std::string first_failure;
  std::vector<std::thread> workers;
  for (int w = 0; w < kAtOnce; ++w) {
    workers.emplace_back([&] {
      ScratchDir dir;
      for (int i; (i = next++) < runs;) {
        const ShortRun& kind = kinds[i % kinds.size()];
        const ToolRun run = RunTool(dir, kind.keys);
        if (run.out == kind.out && run.err.empty() &&
            run.exit_code == kind.exit_code) {
          continue;
        }
        ++failed;
        std::lock_guard<std::mutex> hold(report_lock);
        if (first_failure.empty()) {
          first_failure = "run " + std::to_string(i) + " (" + kind.name +
                          "): exit status " + std::to_string(run.exit_code) +
                          ", signal " + std::to_string(run.signal) + ", " +
                          std::to_string(run.out.size()) +
                          " bytes of output:\n" + run.out +
                          "\nstandard error: " + run.err;
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(failed, 0) << "of " << runs << "; the first: " << first_failure;
  std::cout << runs << " runs, " << kAtOnce << " at a time: " << failed
            << " without all their output or their exit status\n";
}

}  // namespace
