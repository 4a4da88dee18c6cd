// The platform's file layer in-process: a replace is whole or nothing, it
// leaves no file of its own behind, it meets other runs in the same folder,
// and folder names beyond ASCII work.

#include "files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "temporaryname.h"

namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Each test works in a scratch folder of its own, which is its working
// folder too: a replace locks the working folder (where the history is)
// beside the file's, and tests run side by side must not share one.
class FileReplacerTest : public testing::Test {
 protected:
  FileReplacerTest() : previous_(fs::current_path()) {
    std::random_device random;
    dir_ = fs::temp_directory_path() /
           ("stationedit-files-" + std::to_string(random()));
    fs::create_directory(dir_);
    fs::current_path(dir_);
  }
  ~FileReplacerTest() override {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string PathOf(const std::string& name) const {
    return Utf8(dir_ / name);
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream file(dir_ / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
  // The folder's names, but for the lock file that a live replacer holds
  // there on Windows.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = Utf8(entry.path().filename());
      if (name != ".stationedit.lock") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path previous_;
  fs::path dir_;
};

TEST_F(FileReplacerTest, CommitReplacesTheFileAndLeavesNothingElse) {
  Write("STATIONS.csv", "old content\r\n");
  {
    FileReplacer replacer(PathOf("STATIONS.csv"));
    ASSERT_EQ(replacer.Lock(), FileProblem::kNone);
    ASSERT_EQ(replacer.Prepare(), FileProblem::kNone);
    EXPECT_EQ(Names().size(), 2u) << "the temporary file beside it";
    EXPECT_EQ(Read("STATIONS.csv"), "old content\r\n");
    ASSERT_TRUE(replacer.Commit("new content\r\n").done());
  }
  EXPECT_EQ(Read("STATIONS.csv"), "new content\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"STATIONS.csv"});
}

TEST_F(FileReplacerTest, ReplaceNotCommittedLeavesTheOldFileAlone) {
  Write("STATIONS.DB", "old");
  {
    FileReplacer replacer(PathOf("STATIONS.DB"));
    ASSERT_EQ(replacer.Lock(), FileProblem::kNone);
    ASSERT_EQ(replacer.Prepare(), FileProblem::kNone);
  }
  EXPECT_EQ(Read("STATIONS.DB"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"STATIONS.DB"});
}

// What the export tells of the file it wipes: whether there was one, as
// Prepare() found it, and not what the commit leaves.
TEST_F(FileReplacerTest, ExistedTellsWhetherThereWasAFileToReplace) {
  Write("STATIONS.xlsx", "old");
  for (const std::string name : {"STATIONS.xlsx", "NEW.xlsx"}) {
    const bool there = name == "STATIONS.xlsx";
    FileReplacer replacer(PathOf(name));
    ASSERT_EQ(replacer.Lock(), FileProblem::kNone);
    ASSERT_EQ(replacer.Prepare(), FileProblem::kNone);
    EXPECT_EQ(replacer.Existed(), there) << name;
    ASSERT_TRUE(replacer.Commit("new").done());
    EXPECT_EQ(replacer.Existed(), there) << name;
    EXPECT_EQ(Read(name), "new");
  }
}

TEST_F(FileReplacerTest, FolderInTheFilesPlaceOrNoFolderIsRefused) {
  fs::create_directory(dir_ / "STATIONS.csv");
  {
    FileReplacer folder(PathOf("STATIONS.csv"));
    EXPECT_EQ(folder.Lock(), FileProblem::kNone);
    EXPECT_EQ(folder.Prepare(), FileProblem::kFolder);
  }
  // Each replacer holds the working folder's lock: one at a time.
  FileReplacer nowhere(PathOf("missing/STATIONS.csv"));
  EXPECT_EQ(nowhere.Lock(), FileProblem::kNone);
  EXPECT_EQ(nowhere.Prepare(), FileProblem::kMissing);
  EXPECT_EQ(Names(), std::vector<std::string>{"STATIONS.csv"});
}

TEST_F(FileReplacerTest, FolderNamedBeyondAscii) {
  const fs::path folder = dir_ / u8"Station Ü 東病棟";
  fs::create_directory(folder);
  const fs::path before = fs::current_path();
  ASSERT_TRUE(ChangeDirectory(Utf8(folder)));
  {
    FileReplacer replacer("STATIONS.DB");
    EXPECT_EQ(replacer.Lock(), FileProblem::kNone);
    EXPECT_EQ(replacer.Prepare(), FileProblem::kNone);
    EXPECT_TRUE(replacer.Commit("records").done());
  }
  std::string bytes;
  EXPECT_EQ(ReadFilePrefix("STATIONS.DB", bytes, 100), ReadResult::kRead);
  EXPECT_EQ(bytes, "records");
  auto input = OpenInput("STATIONS.DB");
  ASSERT_NE(input, nullptr);
  char read[16];
  EXPECT_EQ(input->Read(read, sizeof read), 7);
  EXPECT_EQ(std::string(read, 7), "records");
  EXPECT_EQ(input->Read(read, sizeof read), 0);
  input.reset();
  fs::current_path(before);
  std::ifstream file(folder / "STATIONS.DB", std::ios::binary);
  EXPECT_TRUE(file.is_open());
}

// A second run in the same folder waits for the first, and gives up only
// when the first stays busy for the whole wait.
TEST_F(FileReplacerTest, SecondRunWaitsForTheFirstAndGivesUpIfItStaysBusy) {
  auto first = std::make_unique<FileReplacer>(PathOf("STATIONS.csv"));
  ASSERT_EQ(first->Lock(), FileProblem::kNone);
  auto waiter = std::async(std::launch::async, [this] {
    FileReplacer second(PathOf("STATIONS.DB"));
    return second.Lock() == FileProblem::kNone;
  });
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(300)),
            std::future_status::timeout);
  first.reset();
  EXPECT_TRUE(waiter.get());

  first = std::make_unique<FileReplacer>(PathOf("STATIONS.csv"));
  ASSERT_EQ(first->Lock(), FileProblem::kNone);
  const auto start = std::chrono::steady_clock::now();
  auto gives_up = std::async(std::launch::async, [this] {
    FileReplacer second(PathOf("STATIONS.DB"));
    return second.Lock() == FileProblem::kNone;
  });
  EXPECT_FALSE(gives_up.get());
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::seconds(kBusyWaitSeconds));
}

// A temporary file that an ended run left is removed; one that a live run
// still writes is not, nor anything whose name does not prove it the
// tool's, however alike.
TEST_F(FileReplacerTest, OnlyStaleTemporaryFilesOfTheToolAreRemoved) {
  const std::string stale = TemporaryName("STATIONS.csv", 12345);
  Write(stale, "left by a killed run");
  Write(".STATIONS.csv.stationedit-long-name", "not of the pattern");
  Write(".STATIONS.csv.stationedit-backup", "the user's, alike");
  std::string forged = stale;
  forged.back() = forged.back() == '0' ? '1' : '0';
  Write(forged, "the user's, with a check that does not hold");
  Write("STATIONS.csv.tmp", "the user's");
  FileReplacer live(PathOf("STATIONS.csv"));  // Without the folder's lock.
  ASSERT_EQ(live.Prepare(), FileProblem::kNone);
  {
    FileReplacer replacer(PathOf("STATIONS.csv"));
    ASSERT_EQ(replacer.Lock(), FileProblem::kNone);
    ASSERT_EQ(replacer.Prepare(), FileProblem::kNone);
    ASSERT_TRUE(replacer.Commit("new").done());
  }
  std::vector<std::string> names = Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), stale), 0);
  EXPECT_EQ(names.size(), 6u);  // The live one, the four others, the sheet.
  ASSERT_TRUE(live.Commit("newer").done());
  EXPECT_EQ(Read("STATIONS.csv"), "newer");
  std::vector<std::string> expected = {
      ".STATIONS.csv.stationedit-backup", ".STATIONS.csv.stationedit-long-name",
      forged, "STATIONS.csv", "STATIONS.csv.tmp"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);
}

}  // namespace
