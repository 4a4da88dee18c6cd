// check's report: its findings, the summary line and the exit status.

#include "check.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Hands ReportFindings hand-built lists of findings and compares its whole printed text and its
// return value with what a table row expects. Warning() and Error() build those findings and
// differ only in the flag that marks an error. The rows run from no findings at all to a sheet
// that could not be read, and each is reported to a fresh stream, so one row's text cannot reach
// the next.
Finding Warning(int line, std::string text, int hidden = 0) {
  Finding finding{line, false, std::move(text), "STATIONS.csv"};
  // A finding counts as itself plus its hidden ones: a plain warning beside one with hidden 5
  // makes 6 warnings in the summary.
  finding.hidden = hidden;
  return finding;
}

Finding Error(int line, std::string text, int hidden = 0) {
  Finding finding{line, true, std::move(text), "STATIONS.csv"};
  finding.hidden = hidden;
  return finding;
}

TEST(CheckReportTest, SummaryLineAndExitStatus) {
  struct Case {
    const char* name;
    std::vector<Finding> findings;
    // When false, the summary ends after the counts and does not say what W would do.
    bool sheet_read;
    std::string out;
    // 0 without findings, 1 with warnings alone, 2 as soon as there is an error, however many
    // warnings stand beside it.
    int status;
  };
  const Case cases[] = {
      {"clean",
       {},
       true,
       "STATIONS.csv: no errors, no warnings: W imports it as it stands\n",
       0},
      {"one warning",
       {Warning(4, "Bed1 \"#\" is replaced by the default 1")},
       true,
       "STATIONS.csv:4: warning: Bed1 \"#\" is replaced by the default 1\n"
       "STATIONS.csv: 0 errors, 1 warning: W imports it with changes\n",
       1},
      {"warnings summed up count as many",
       {Warning(2, "a"), Warning(30, "and 5 more like it", 5)},
       true,
       "STATIONS.csv:2: warning: a\n"
       "STATIONS.csv:30: warning: and 5 more like it\n"
       "STATIONS.csv: 0 errors, 6 warnings: W imports it with changes\n",
       1},
      {"an error beside warnings",
       {Error(7, "duplicate of line 3"), Warning(9, "b"), Warning(10, "c")},
       true,
       "STATIONS.csv:7: error: duplicate of line 3\n"
       "STATIONS.csv:9: warning: b\n"
       "STATIONS.csv:10: warning: c\n"
       "STATIONS.csv: 1 error, 2 warnings: W refuses it\n",
       2},
      {"errors summed up",
       {Error(5, "x"), Error(6, "and 20 more like it", 20)},
       true,
       "STATIONS.csv:5: error: x\n"
       "STATIONS.csv:6: error: and 20 more like it\n"
       "STATIONS.csv: 21 errors, 0 warnings: W refuses it\n",
       2},
      {"a file that could not be read says nothing of W",
       {Error(0, "could not find STATIONS.csv file")},
       false,
       "STATIONS.csv: error: could not find STATIONS.csv file\n"
       "STATIONS.csv: 1 error, 0 warnings\n",
       2},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    EXPECT_EQ(ReportFindings(c.findings, c.sheet_read, "STATIONS.csv", out),
              c.status)
        << c.name;
    EXPECT_EQ(out.str(), c.out) << c.name;
  }
}

}  // namespace
