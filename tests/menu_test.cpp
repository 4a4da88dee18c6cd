// The menu: its exact bytes, and which keys do what.

#include "menu.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "fixtures.h"
#include "terminal.h"

namespace {

class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(std::string keys) : keys_(std::move(keys)) {}
  int ReadKey() override {
    if (next_ == keys_.size()) return kEndOfInput;
    return static_cast<unsigned char>(keys_[next_++]);
  }

 private:
  std::string keys_;
  size_t next_ = 0;
};

// Runs the menu on `keys`, logging each action as a letter in the output.
std::string MenuOutput(const std::string& keys, int* status = nullptr) {
  ScriptedKeys source(keys);
  std::ostringstream out;
  int result = RunMenu(
      source, out, {[&] { out << "<export>"; }, [&] { out << "<import>"; }});
  if (status != nullptr) *status = result;
  return out.str();
}

TEST(MenuTest, ExitAtOnceShowsMenuThenExits) {
  int status = -1;
  EXPECT_EQ(MenuOutput("E", &status), std::string(kMenu) + "Exiting Program\n");
  EXPECT_EQ(status, 0);
}

TEST(MenuTest, KeysInEitherCaseRunTheirActionAndShowTheMenuAgain) {
  const std::string menu = kMenu;
  EXPECT_EQ(MenuOutput("RwrWe"), menu + "<export>" + menu + "<import>" + menu +
                                     "<export>" + menu + "<import>" + menu +
                                     "Exiting Program\n");
}

TEST(MenuTest, OtherKeysAreIgnoredSilently) {
  // Letters, digits, Space, Enter, Escape, a cursor key's lead-in, NUL, 0xFF.
  const std::string ignored = std::string("xq5 \n\r\x1b[A", 9) + '\0' + "\xff";
  EXPECT_EQ(MenuOutput(ignored + "E"),
            std::string(kMenu) + "Exiting Program\n");
}

TEST(MenuTest, ACodeOfAMultiByteKeyActsOnItsOwn) {
  // Escape O R is a function key whose last code is R.
  EXPECT_EQ(MenuOutput("\x1bOR"),
            std::string(kMenu) + "<export>" + kMenu + "Exiting Program\n");
}

TEST(MenuTest, EndOfKeyInputActsAsExit) {
  int status = -1;
  EXPECT_EQ(MenuOutput("zz", &status),
            std::string(kMenu) + "Exiting Program\n");
  EXPECT_EQ(status, 0);
}

}  // namespace
