// The sample sheet opened and saved again by a spreadsheet program
// (LibreOffice Calc, headless) still imports to the sample database.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "crc32.h"
#include "fixtures.h"
#include "sheetfile.h"
#include "tool_runner.h"

namespace {

std::string FindSoffice() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/soffice";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Comma only, quotation mark, Latin-1 (every byte stays itself), from
// line 1; the options after the column types keep formulas unevaluated.
const char kTextColumns[] =
    "CSV:44,34,12,1,3/2/4/2/5/2/6/2/7/2,1033,false,false,false,false,false,0,"
    "false";
const char kStandardColumns[] =
    "CSV:44,34,12,1,,1033,false,false,false,false,false,0,false";
const char kSaveAsCsv[] =
    "csv:Text - txt - csv (StarCalc):44,34,12,1,,0,false,true,false,false";

// Converts `name` in `dir` with Calc to `convert_to` (a format, such as
// "xlsx", with its filter options), reading it with the import filter
// `infilter` when one is given; returns what Calc wrote as `out_name`.
std::string ConvertedByCalc(const std::string& soffice, const ScratchDir& dir,
                            const std::string& name,
                            const std::string& convert_to,
                            const std::string& out_name,
                            const std::string& infilter = "") {
  const std::string out_dir = dir.PathOf("calc-out");
  std::vector<std::string> command = {
      soffice, "-env:UserInstallation=file://" + dir.PathOf("profile"),
      "--headless"};
  if (!infilter.empty()) command.push_back("--infilter=" + infilter);
  for (const std::string& word :
       {std::string("--convert-to"), convert_to, std::string("--outdir"),
        out_dir, dir.PathOf(name)}) {
    command.push_back(word);
  }
  const Exec exec(command);
  const pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    exec.Run();
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::optional<std::string> saved = dir.Read("calc-out/" + out_name);
  EXPECT_TRUE(saved.has_value()) << "Calc wrote no " << out_name;
  return saved.value_or("");
}

// Opens `name` in `dir` with Calc's CSV import options `import_options` and
// saves it as CSV over itself; returns the saved bytes.
std::string ThroughCalc(const std::string& soffice, const ScratchDir& dir,
                        const std::string& name,
                        const std::string& import_options) {
  return ConvertedByCalc(soffice, dir, name, kSaveAsCsv, name, import_options);
}

// The import of `sheet` by the tool: the database and the console.
ToolRun ImportOf(const std::string& sheet, std::string& db) {
  ScratchDir dir;
  dir.Write("STATIONS.csv", sheet);
  ToolRun run = RunTool(dir, "WE");
  db = dir.Read("STATIONS.DB").value_or("");
  return run;
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

class LibreOfficeTest : public testing::Test {
 protected:
  void SetUp() override {
    soffice_ = FindSoffice();
    if (soffice_.empty()) {
      GTEST_SKIP() << "soffice is not installed (Debian package "
                      "libreoffice-calc-nogui): the spreadsheet round trip "
                      "is not checked";
    }
  }
  std::string soffice_;
};

TEST_F(LibreOfficeTest, SampleSheetSavedByCalcImportsToTheSampleDatabase) {
  ScratchDir dir;
  dir.Write("sample.csv", SampleFile("STATIONS.csv"));
  struct Case {
    const char* name;
    const char* options;
    std::string first_line;  // Calc's first line, without its line end.
  };
  for (const Case& c :
       {Case{"text columns", kTextColumns,
             "1,0,0001,EAST WING 101   ,NURSE STN 1A    ,A,B,online,routine,"
             "non-private,paging enabled,"},
        // Standard columns drop the UserId's leading zeros; the import puts
        // them back.
        Case{"standard columns", kStandardColumns,
             "1,0,1,EAST WING 101   ,NURSE STN 1A    ,A,B,online,routine,"
             "non-private,paging enabled,"}}) {
    const std::string saved =
        ThroughCalc(soffice_, dir, "sample.csv", c.options);
    EXPECT_EQ(FirstLine(saved), c.first_line) << c.name;
    std::string db;
    ToolRun run = ImportOf(saved, db);
    EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << c.name;
    EXPECT_EQ(db, SampleFile("STATIONS.DB")) << c.name;
  }
}

TEST_F(LibreOfficeTest, WorkbookReadByCalcHoldsTheCsvSheetsFields) {
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  ASSERT_EQ(RunToolWithArguments(dir, "", {"export", "STATIONS.xlsx"}).exit_code,
            0);
  // Saved by Calc as CSV (Latin-1, every cell as shown): the header row,
  // then the lines of the CSV export.
  const std::string csv = ConvertedByCalc(soffice_, dir, "STATIONS.xlsx",
                                          kSaveAsCsv, "STATIONS.csv");
  std::string expected =
      "Port,Position,UserId,Label1,Label2,Bed1,Bed2,OnLine,Priority,Privacy,"
      "PagingEnabled,Letters\n";
  for (const std::string& line : SplitLines(SampleFile("STATIONS.csv"))) {
    expected += line + "\n";
  }
  EXPECT_EQ(csv, expected);
}

TEST_F(LibreOfficeTest, WorkbookSavedAgainByCalcImportsToTheSameDatabase) {
  // Calc saves shared texts, its own styles and data descriptors in the
  // zip; the stations stay what they were.
  ScratchDir dir;
  dir.Write("STATIONS.DB", SampleFile("STATIONS.DB"));
  ASSERT_EQ(RunToolWithArguments(dir, "", {"export", "STATIONS.xlsx"}).exit_code,
            0);
  const std::string exported = dir.Read("STATIONS.xlsx").value_or("");
  const std::string saved = ConvertedByCalc(
      soffice_, dir, "STATIONS.xlsx", "xlsx:Calc MS Excel 2007 XML",
      "STATIONS.xlsx");
  EXPECT_NE(saved, exported);
  // Calc keeps the base the workbook carries, a custom document property.
  EXPECT_EQ(ParseSheet("STATIONS.xlsx", saved).carried_base,
            Crc32(0, SampleFile("STATIONS.DB")));
  dir.Write("STATIONS.xlsx", saved);
  dir.Write("STATIONS.DB", "old");
  ToolRun run = RunToolWithArguments(dir, "", {"check", "STATIONS.xlsx"});
  EXPECT_EQ(run.out,
            "STATIONS.xlsx: no errors, no warnings: W imports it as it "
            "stands\n");
  run = RunToolWithArguments(dir, "", {"import", "STATIONS.xlsx"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.Read("STATIONS.DB"), SampleFile("STATIONS.DB"));
}

TEST_F(LibreOfficeTest, SheetWithoutLettersLosesItsLastColumnAndStillImports) {
  // The sample without any letter set.
  std::string sheet;
  std::istringstream lines(SampleFile("STATIONS.csv"));
  for (std::string line; std::getline(lines, line);) {
    sheet += line.substr(0, line.rfind(',') + 1) + "\r\n";
  }
  ScratchDir dir;
  dir.Write("noletters.csv", sheet);
  const std::string saved =
      ThroughCalc(soffice_, dir, "noletters.csv", kTextColumns);
  EXPECT_EQ(FirstLine(saved),
            "1,0,0001,EAST WING 101   ,NURSE STN 1A    ,A,B,online,routine,"
            "non-private,paging enabled")
      << "Calc kept the empty last column";

  std::string expected, db;
  ImportOf(sheet, expected);
  ToolRun run = ImportOf(saved, db);
  EXPECT_EQ(run.out.find("ERROR"), std::string::npos);
  EXPECT_EQ(db, expected);
  std::string sample = SampleFile("STATIONS.DB");
  for (size_t record = 0; record < 512; ++record) {
    sample[record * 196 + 52] = sample[record * 196 + 53] = '\0';
  }
  EXPECT_EQ(db, sample);
}

}  // namespace
