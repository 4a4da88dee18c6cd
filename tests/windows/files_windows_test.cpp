// What only Windows has: a file that another program holds open, and the
// file attributes a replaced file keeps.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "files.h"
#include "terminal.h"

namespace {

namespace fs = std::filesystem;

class WindowsFilesTest : public testing::Test {
 protected:
  WindowsFilesTest() {
    std::random_device random;
    dir_ = fs::temp_directory_path() /
           ("stationedit-windows-" + std::to_string(random()));
    fs::create_directory(dir_);
    target_ = dir_ / "STATIONS.csv";
    std::ofstream(target_, std::ios::binary) << "the user's sheet\r\n";
  }
  ~WindowsFilesTest() override {
    SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string Target() const {
    std::u8string text = target_.u8string();
    return std::string(text.begin(), text.end());
  }
  std::string Content() const {
    std::ifstream file(target_, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
  // How many files the folder holds, but for the lock file that a live
  // replacer holds there.
  size_t Count() const {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      count += entry.path().filename() != L".stationedit.lock";
    }
    return count;
  }

  fs::path dir_;
  fs::path target_;
};

// A spreadsheet program keeps the sheet it shows open for writing and lets
// others only read it. A replace then fails before anything is written.
TEST_F(WindowsFilesTest, FileHeldOpenByAnotherProgramCannotBeReplaced) {
  HANDLE held = CreateFileW(target_.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  {
    FileReplacer replacer(Target());
    EXPECT_EQ(replacer.Lock(), FileProblem::kNone);
    EXPECT_EQ(replacer.Prepare(), FileProblem::kHeldOpen);
  }
  // Reading it is still allowed, as the spreadsheet program allows it.
  std::string bytes;
  EXPECT_EQ(ReadFilePrefix(Target(), bytes, 100), ReadResult::kRead);
  EXPECT_EQ(bytes, "the user's sheet\r\n");
  CloseHandle(held);
  EXPECT_EQ(Content(), "the user's sheet\r\n");
  EXPECT_EQ(Count(), 1u);
}

TEST_F(WindowsFilesTest, ReadOnlyFileIsRefused) {
  ASSERT_TRUE(SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_READONLY));
  FileReplacer replacer(Target());
  EXPECT_EQ(replacer.Lock(), FileProblem::kNone);
  EXPECT_EQ(replacer.Prepare(), FileProblem::kReadOnly);
  EXPECT_EQ(Content(), "the user's sheet\r\n");
  EXPECT_EQ(Count(), 1u);
}

TEST_F(WindowsFilesTest, ReplacedFileKeepsItsAttributes) {
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesW(target_.c_str(), kept));
  if ((GetFileAttributesW(target_.c_str()) & kept) != kept) {
    GTEST_SKIP() << "this file system does not store the hidden attribute "
                    "(under Wine it needs extended attributes)";
  }
  {
    FileReplacer replacer(Target());
    ASSERT_EQ(replacer.Lock(), FileProblem::kNone);
    ASSERT_EQ(replacer.Prepare(), FileProblem::kNone);
    ASSERT_TRUE(replacer.Commit("new\r\n").done());
  }
  EXPECT_EQ(Content(), "new\r\n");
  EXPECT_EQ(GetFileAttributesW(target_.c_str()) & kept, kept);
  EXPECT_EQ(Count(), 1u);
}

// Backup software looks for the archive attribute: new content carries it,
// whatever the old file had.
TEST_F(WindowsFilesTest, NewContentIsMarkedForBackup) {
  ASSERT_TRUE(SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_NORMAL));
  if (GetFileAttributesW(target_.c_str()) & FILE_ATTRIBUTE_ARCHIVE) {
    GTEST_SKIP() << "this file system keeps no attributes of a file's own "
                    "(under Wine it needs extended attributes)";
  }
  {
    FileReplacer replacer(Target());
    ASSERT_EQ(replacer.Lock(), FileProblem::kNone);
    ASSERT_EQ(replacer.Prepare(), FileProblem::kNone);
    ASSERT_TRUE(replacer.Commit("new\r\n").done());
  }
  EXPECT_EQ(Content(), "new\r\n");
  EXPECT_TRUE(GetFileAttributesW(target_.c_str()) & FILE_ATTRIBUTE_ARCHIVE);
}

}  // namespace

namespace {

// Ctrl-C, as the console sends it: the temporary file named for removal
// goes, and the process ends as Ctrl-C ends it. The child gets a console of
// its own, so that the event reaches no one else.
TEST(WindowsInterruptDeathTest, CtrlCRemovesTheTemporaryFile) {
  const fs::path file =
      fs::temp_directory_path() / ".STATIONS.DB.stationedit-CtrlC1";
  EXPECT_EXIT(
      {
        FreeConsole();
        AllocConsole();
        SetUpProcess();
        std::u8string name = file.u8string();
        CreateRemovedOnInterrupt([&] {
          std::ofstream(file) << "half a table";
          return std::string(name.begin(), name.end());
        });
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Sleep(10000);
        std::exit(0);
      },
      testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
