// The fatal stop: its lines byte for byte, the pause, and exit status 1.

#include "console.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

class CountingKeys : public KeySource {
 public:
  explicit CountingKeys(int available) : available_(available) {}
  int ReadKey() override {
    ++reads;
    return available_-- > 0 ? ' ' : kEndOfInput;
  }
  int reads = 0;

 private:
  int available_;
};

TEST(PauseTest, WaitsForOneKeyAfterItsPrompt) {
  CountingKeys keys(5);
  std::ostringstream out;
  Pause(keys, out);
  EXPECT_EQ(out.str(), "Press any key to continue . . . \n");
  EXPECT_EQ(keys.reads, 1);
}

TEST(PauseTest, ReturnsAtOnceWhenInputHasEnded) {
  CountingKeys keys(0);
  std::ostringstream out;
  Pause(keys, out);
  EXPECT_EQ(out.str(), "Press any key to continue . . . \n");
}

// Death tests run the stop in a child process; its output goes to a
// stringstream there, so the lines are checked through a real file below.
TEST(FatalStopDeathTest, ExitsWithStatusOneWhetherAKeyCameOrInputEnded) {
  for (int keys_available : {1, 0}) {
    EXPECT_EXIT(
        {
          CountingKeys keys(keys_available);
          std::ostringstream out;
          FatalStop(Status::Stop({"a"}), out, keys);
        },
        testing::ExitedWithCode(1), "")
        << keys_available << " keys";
  }
}

TEST(FatalStopDeathTest, WritesEachLineWithItsNulBytes) {
  const std::string path = testing::TempDir() + "fatal_stop_output";
  EXPECT_EXIT(
      {
        CountingKeys keys(0);
        std::ofstream out(path, std::ios::binary);
        FatalStop(Status::Stop({std::string("12\0\0 A B", 8), "second"}), out,
                  keys);
      },
      testing::ExitedWithCode(1), "");
  std::ifstream in(path, std::ios::binary);
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_EQ(written.str(), std::string("12\0\0 A B\nsecond\n", 16) +
                               "Press any key to continue . . . \n");
}

TEST(ConsoleLinesTest, OpenAndWriteFailures) {
  EXPECT_EQ(CouldNotFind("STATIONS.DB").lines(),
            (std::vector<std::string>{
                "ERROR could not find STATIONS.DB file!",
                "Verify that file is in same directory with program.",
                "Program exiting to allow user to correct."}));
  EXPECT_EQ(CouldNotWrite("STATIONS.csv").lines(),
            (std::vector<std::string>{
                "ERROR could not write STATIONS.csv file!",
                "Verify that file is in same directory with program.",
                "Program exiting to allow user to correct."}));
}

}  // namespace
