// A thousand rounds of export and import in one process: the files stay
// those of the first round and the peak memory does not grow.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

#include "fixtures.h"
#include "tool_runner.h"

namespace {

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

}  // namespace
