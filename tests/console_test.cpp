// The fatal stop: its lines byte for byte, the pause, and exit status 1.

#include "console.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Checks the pause, the fatal stop, the escaping of text for a terminal and the wording of two
// file errors. CountingKeys takes the keyboard's place: it hands out a set number of spaces, then
// kEndOfInput, and counts the reads, so a test can tell whether Pause waited for one key or went
// on at the end of input. FatalStop ends the process, so its tests run it in a child and look at
// the exit status or at a file the child wrote.
class CountingKeys : public KeySource {
 public:
  explicit CountingKeys(int available) : available_(available) {}
  int ReadKey() override {
    ++reads;
    // With available_ at 1, the first read gives a space and the second kEndOfInput. The count
    // then goes on below 0, so later reads stay at the end.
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
  // With 1 the pause gets its key, with 0 it meets the end of input; the status has to be 1 both
  // times.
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

// The child ends inside FatalStop, where the destructor of out does not run, so the lines reach
// the file only if they are flushed before the exit. The lengths are given because a plain literal
// would end at its first NUL: 8 bytes for the first line, and 8 + 1 + 6 + 1 = 16 for both lines
// with their line ends.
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

// A byte from 0x80 to 0x9F is judged by the character it belongs to: 0x9C stays as the second byte
// of a valid \xC3\x9C, while \xC2\x9B spells a C1 control and has both its bytes escaped.
TEST(ForTerminalTest, ControlsAreEscapedAndTextStays) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"1234 A B", "1234 A B"},
      {"\x1b[2J A B", "\\x1B[2J A B"},
      {std::string("12\0\0 A B", 8), "12\\x00\\x00 A B"},
      {"bell\a del\x7f", "bell\\x07 del\\x7F"},
      {"CSI \x9b alone", "CSI \\x9B alone"},
      {"C1 as UTF-8 \xC2\x9B", "C1 as UTF-8 \\xC2\\x9B"},
      {"Station \xC3\x9C \xE5\x8C\x97", "Station \xC3\x9C \xE5\x8C\x97"},
      // Bytes that are no UTF-8 (an overlong CSI, a surrogate) are bytes:
      // those of the C1 controls are escaped.
      {"overlong \xC0\x9B", "overlong \xC0\\x9B"},
      {"surrogate \xED\xA0\x80", "surrogate \xED\xA0\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(ForTerminal(c.text), c.shown) << c.text;
}

TEST(PauseTest, KeysTypedBeforeThePromptAreLetGo) {
  class TypedAhead : public KeySource {
   public:
    // Once DiscardTypedAhead() has emptied keys_, this gives kEndOfInput, so Pause returns without
    // a further key.
    int ReadKey() override { return keys_.empty() ? kEndOfInput : Take(); }
    void DiscardTypedAhead() override { keys_.clear(); }
    std::string keys_ = "R";

   private:
    int Take() {
      const int key = keys_[0];
      keys_.erase(0, 1);
      return key;
    }
  } keys;
  std::ostringstream out;
  Pause(keys, out);
  EXPECT_EQ(keys.keys_, "");
  EXPECT_EQ(out.str(), "Press any key to continue . . . \n");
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
