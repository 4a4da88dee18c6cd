// Two technicians on one installation: each sheet knows the database it was
// exported from, and an import merges into what changed in STATIONS.DB
// since, field by field; a field both changed otherwise is refused, and
// import --as-is imports the sheet as it stands.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "crc32.h"
#include "fixtures.h"
#include "sheetfile.h"
#include "tool_runner.h"
#include "writeworkbook.h"

namespace {

std::string WithLabel(std::string db, int station, const std::string& label) {
  std::string bytes = label;
  bytes.resize(kLabelSize, '\0');
  db.replace(size_t{kRecordSize} * station + offsetof(StationRecord, Label1),
             kLabelSize, bytes);
  return db;
}

std::string WithOnLine(std::string db, int station, bool online) {
  db[size_t{kRecordSize} * station + offsetof(StationRecord, OnLine)] =
      online ? 1 : 0;
  return db;
}

// The workbook a spreadsheet program saves of an export of `exported`
// edited into `edited`: it carries the base it was exported from.
std::string EditedWorkbook(const std::string& exported,
                           const std::string& edited) {
  WorkbookWriter writer(Crc32(0, exported));
  std::ostringstream marks;
  ExportStations(edited, writer, marks);
  return writer.Finish();
}

std::string CsvOf(const std::string& db) {
  std::string csv;
  std::ostringstream marks;
  ExportStations(db, csv, marks);
  return csv;
}

// The lines of `out`.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether `line` begins with `start` and ends with `end`: what lies between
// is who ran a step, and when.
bool Framed(const std::string& line, const std::string& start,
            const std::string& end) {
  return line.size() >= start.size() + end.size() &&
         line.compare(0, start.size(), start) == 0 &&
         line.compare(line.size() - end.size(), end.size(), end) == 0;
}

// The morning's workbook, the noon's CSV import of 12 stations set
// offline, the afternoon's 30 labels: both sets of changes are kept, and
// every command says so before anything is written.
TEST(MergeTest, TheTwoTechniciansBothKeepTheirChanges) {
  ScratchDir dir;
  const std::string morning = ValidDatabase();
  dir.Write("STATIONS.DB", morning);
  ASSERT_EQ(
      RunToolWithArguments(dir, "", {"export", "STATIONS.xlsx"}).exit_code, 0);
  // Noon: the second technician's 12 stations, online ones set offline.
  ASSERT_EQ(RunToolWithArguments(dir, "", {"export"}).exit_code, 0);
  std::string noon = morning;
  int offline = 0;
  for (int station = 100; offline < 12; ++station) {
    if (noon[size_t{kRecordSize} * station + offsetof(StationRecord, OnLine)]) {
      noon = WithOnLine(noon, station, false);
      ++offline;
    }
  }
  dir.Write("STATIONS.csv", CsvOf(noon));
  ASSERT_EQ(RunToolWithArguments(dir, "", {"import"}).exit_code, 0);
  ASSERT_EQ(dir.Read("STATIONS.DB"), noon);
  // Afternoon: the first technician's 30 labels, in the morning's workbook.
  std::string afternoon = morning, both = noon;
  for (int station = 0; station < 30; ++station) {
    afternoon =
        WithLabel(afternoon, station, "ROOM " + std::to_string(station));
    both = WithLabel(both, station, "ROOM " + std::to_string(station));
  }
  dir.Write("STATIONS.xlsx", EditedWorkbook(morning, afternoon));
  const std::string start =
      "STATIONS.DB has changed since this sheet was exported (1 step: import "
      "STATIONS.csv by ";
  const std::string end =
      "); the import keeps those 12 newer changes and adds this sheet's 30";
  const ToolRun check =
      RunToolWithArguments(dir, "", {"check", "STATIONS.xlsx"});
  ASSERT_EQ(Lines(check.out).size(), 2u) << check.out;
  EXPECT_TRUE(
      Framed(Lines(check.out)[0], "STATIONS.xlsx: warning: " + start, end))
      << check.out;
  EXPECT_EQ(check.exit_code, 1);
  const ToolRun diff = RunToolWithArguments(dir, "", {"diff", "STATIONS.xlsx"});
  // Each of the 12 is marked, where the sheet says otherwise of it.
  const std::string kept =
      ": OnLine: kept: changed in STATIONS.DB since this sheet was exported\n";
  int marked = 0;
  for (size_t at = diff.out.find(kept); at != std::string::npos;
       at = diff.out.find(kept, at + 1)) {
    ++marked;
  }
  EXPECT_EQ(marked, 12) << diff.out;
  EXPECT_NE(diff.out.find("\n30 of 512 stations would change\n"),
            std::string::npos)
      << diff.out;
  const ToolRun import =
      RunToolWithArguments(dir, "", {"import", "STATIONS.xlsx"});
  EXPECT_TRUE(
      Framed(Lines(import.out)[0], "WARNING STATIONS.xlsx: " + start, end))
      << import.out;
  EXPECT_EQ(Lines(import.out)[1], "Wiping the pre-existing binary file.");
  EXPECT_EQ(import.exit_code, 0);
  EXPECT_EQ(dir.Read("STATIONS.DB"), both);
  // Imported once, the workbook's base is what it gave: imported again, it
  // changes nothing, and what it keeps over the 12 older values it still
  // shows is told, as kept by that import.
  const ToolRun again =
      RunToolWithArguments(dir, "", {"diff", "STATIONS.xlsx"});
  const std::vector<std::string> lines = Lines(again.out);
  ASSERT_EQ(lines.size(), 14u) << again.out;
  EXPECT_EQ(lines[0],
            "STATIONS.xlsx: warning: STATIONS.DB holds newer values than this "
            "sheet in 12 stations, which its last import kept; the import "
            "keeps them again and adds no change of the sheet's own");
  EXPECT_TRUE(Framed(lines[1], "row ",
                     ": OnLine: kept: newer in STATIONS.DB, as the last import "
                     "of this sheet kept it"))
      << lines[1];
  EXPECT_EQ(lines.back(), "0 of 512 stations would change");
  EXPECT_EQ(again.exit_code, 0);
}

// Both changed one field, each otherwise: nothing is written, and the
// refusal names the field, both values, the step that changed it, and the
// ways out; import --as-is takes the sheet as it stands.
TEST(MergeTest, AFieldBothChangedOtherwiseIsRefusedWithItsList) {
  ScratchDir dir;
  const std::string base = ValidDatabase();
  dir.Write("STATIONS.DB", base);
  ASSERT_EQ(
      RunToolWithArguments(dir, "", {"export", "STATIONS.xlsx"}).exit_code, 0);
  ASSERT_EQ(RunToolWithArguments(dir, "", {"export"}).exit_code, 0);
  // Ben's two stations: one Anna changed too, one she did not.
  dir.Write("STATIONS.csv",
            CsvOf(WithLabel(WithLabel(base, 8, "FROM CSV"), 20, "ALSO CSV")));
  ASSERT_EQ(RunToolWithArguments(dir, "", {"import"}).exit_code, 0);
  const std::string newer = dir.Read("STATIONS.DB").value();
  const std::string mine = WithLabel(WithLabel(base, 8, "FROM XLSX"), 9, "OK");
  dir.Write("STATIONS.xlsx", EditedWorkbook(base, mine));
  const std::string conflict_start =
      "row 10 (port 1, position 8): Label1: the sheet says \"FROM XLSX\", "
      "STATIONS.DB now says \"FROM CSV\" (import STATIONS.csv by ";
  const std::string conflict_end = "), both changed since the export of ";
  const ToolRun check =
      RunToolWithArguments(dir, "", {"check", "STATIONS.xlsx"});
  EXPECT_TRUE(
      Framed(Lines(check.out)[0].substr(0, Lines(check.out)[0].rfind(' ') + 1),
             "STATIONS.xlsx:10: error: " + conflict_start, conflict_end))
      << check.out;
  EXPECT_EQ(Lines(check.out).back(),
            "STATIONS.xlsx: 1 error, 0 warnings: W refuses it");
  EXPECT_EQ(check.exit_code, 2);
  {
    const ToolRun run =
        RunToolWithArguments(dir, "", {"import", "STATIONS.xlsx"});
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0],
              "ERROR STATIONS.xlsx and STATIONS.DB both changed 1 field since "
              "this sheet was exported!");
    EXPECT_TRUE(Framed(lines[1].substr(0, lines[1].rfind(' ') + 1),
                       conflict_start, conflict_end))
        << lines[1];
    EXPECT_EQ(lines[2],
              "Nothing was changed: export the sheet afresh and make its edits "
              "again, or import it as it stands, which reverts the newer "
              "changes of STATIONS.DB in 2 stations: stationedit import "
              "--as-is STATIONS.xlsx");
    EXPECT_EQ(lines[3], "Program exiting to allow user to correct.");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(dir.Read("STATIONS.DB"), newer);
  }
  const ToolRun as_is =
      RunToolWithArguments(dir, "", {"import", "--as-is", "STATIONS.xlsx"});
  EXPECT_EQ(as_is.exit_code, 0) << as_is.out;
  EXPECT_EQ(dir.Read("STATIONS.DB"), mine);
  // The history keeps what it replaced, as of any step.
  EXPECT_EQ(RunToolWithArguments(dir, "", {"undo"}).exit_code, 0);
  EXPECT_EQ(dir.Read("STATIONS.DB"), newer);
}

// undo is a step like any other: a sheet imported, undone and imported
// again unchanged changes nothing; edited after the undo, only its new
// edits are taken.
TEST(MergeTest, AnImportUndoneStaysUndone) {
  for (const std::string sheet : {"STATIONS.csv", "STATIONS.xlsx"}) {
    ScratchDir dir;
    const std::string base = ValidDatabase();
    dir.Write("STATIONS.DB", base);
    ASSERT_EQ(RunToolWithArguments(dir, "", {"export", sheet}).exit_code, 0);
    const std::string first = WithLabel(base, 3, "FIRST");
    const auto write = [&](const std::string& db) {
      dir.Write(sheet,
                sheet == "STATIONS.csv" ? CsvOf(db) : EditedWorkbook(base, db));
    };
    write(first);
    ASSERT_EQ(RunToolWithArguments(dir, "", {"import", sheet}).exit_code, 0);
    ASSERT_EQ(RunToolWithArguments(dir, "", {"undo"}).exit_code, 0);
    ASSERT_EQ(dir.Read("STATIONS.DB"), base) << sheet;
    ToolRun run = RunToolWithArguments(dir, "", {"import", sheet});
    EXPECT_EQ(run.exit_code, 0) << sheet << run.out;
    EXPECT_EQ(dir.Read("STATIONS.DB"), base) << sheet << run.out;
    write(WithLabel(first, 4, "SECOND"));
    run = RunToolWithArguments(dir, "", {"import", sheet});
    EXPECT_EQ(run.exit_code, 0) << sheet << run.out;
    EXPECT_EQ(dir.Read("STATIONS.DB"), WithLabel(base, 4, "SECOND"))
        << sheet << run.out;
  }
}

// What STATIONS.DB holds newer than the sheet is named by the step that
// made or kept it: after an import that kept a newer value, that import;
// with the sheet's record gone, the workbook's carried base is merged as
// any older base, and said.
TEST(MergeTest, TheStepThatMadeOrKeptANewerValueIsNamed) {
  ScratchDir dir;
  const std::string base = ValidDatabase();
  dir.Write("STATIONS.DB", base);
  ASSERT_EQ(
      RunToolWithArguments(dir, "", {"export", "STATIONS.xlsx"}).exit_code, 0);
  const std::string ben = WithLabel(base, 20, "BEN");
  const std::string anna = WithLabel(base, 20, "ANNA");
  dir.Write("STATIONS.csv", CsvOf(ben));
  ASSERT_EQ(RunToolWithArguments(dir, "", {"import"}).exit_code, 0);
  dir.Write("STATIONS.xlsx", EditedWorkbook(base, anna));
  ASSERT_EQ(
      RunToolWithArguments(dir, "", {"import", "--as-is", "STATIONS.xlsx"})
          .exit_code,
      0);
  ASSERT_EQ(RunToolWithArguments(dir, "", {"undo"}).exit_code, 0);
  ToolRun run = RunToolWithArguments(dir, "", {"import", "STATIONS.xlsx"});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  ASSERT_TRUE(dir.Read("STATIONS.DB") == ben);
  dir.Write("STATIONS.xlsx",
            EditedWorkbook(base, WithLabel(base, 20, "ANNA AGAIN")));
  run = RunToolWithArguments(dir, "", {"check", "STATIONS.xlsx"});
  EXPECT_NE(run.out.find(": Label1: the sheet says \"ANNA AGAIN\", STATIONS.DB "
                         "now says \"BEN\" (kept by the import of "),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.exit_code, 2);

  // Its record gone, the workbook's base is found by the checksum it
  // carries, and the merge is told.
  dir.Write("STATIONS.xlsx",
            EditedWorkbook(base, WithLabel(base, 30, "ANNA 30")));
  for (const std::string& name : dir.Names("STATIONS.history")) {
    if (name.rfind("base-", 0) == 0) {
      std::remove(dir.PathOf("STATIONS.history/" + name).c_str());
    }
  }
  run = RunToolWithArguments(dir, "", {"check", "STATIONS.xlsx"});
  EXPECT_EQ(run.out.rfind("STATIONS.xlsx: warning: STATIONS.DB has changed "
                          "since this sheet was exported (",
                          0),
            0u)
      << run.out;
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_EQ(
      RunToolWithArguments(dir, "", {"import", "STATIONS.xlsx"}).exit_code, 0);
  EXPECT_TRUE(dir.Read("STATIONS.DB") == WithLabel(ben, 30, "ANNA 30"));
}

// A sheet an export kept, its edits never imported, keeps its base: the
// import of the kept sheet the export names merges it, and the newer work
// of the other technician stays.
TEST(MergeTest, AKeptSheetIsMergedAsItsSheetWouldBe) {
  ScratchDir dir;
  const std::string base = ValidDatabase();
  dir.Write("STATIONS.DB", base);
  ASSERT_EQ(RunToolWithArguments(dir, "", {"export"}).exit_code, 0);
  const std::string mine = WithLabel(base, 5, "MINE");
  dir.Write("STATIONS.csv", CsvOf(mine));
  // The other technician's workbook, imported meanwhile.
  ASSERT_EQ(
      RunToolWithArguments(dir, "", {"export", "STATIONS.xlsx"}).exit_code, 0);
  const std::string newer = WithLabel(base, 40, "NEWER");
  dir.Write("STATIONS.xlsx", EditedWorkbook(base, newer));
  ASSERT_EQ(
      RunToolWithArguments(dir, "", {"import", "STATIONS.xlsx"}).exit_code, 0);
  // The first technician exports afresh, over the edited sheet.
  const ToolRun exported = RunToolWithArguments(dir, "", {"export"});
  const std::string kept = "STATIONS.history/sheet-0001-STATIONS.csv";
  EXPECT_NE(exported.out.find("stationedit import " + kept + " imports it"),
            std::string::npos)
      << exported.out;
  const ToolRun import = RunToolWithArguments(dir, "", {"import", kept});
  EXPECT_EQ(import.exit_code, 0) << import.out;
  EXPECT_TRUE(dir.Read("STATIONS.DB") == WithLabel(newer, 5, "MINE"))
      << import.out;
}

// A sheet of no base known here goes in as it stands, with a word where it
// would change most stations; a workbook that carries another base than any
// kept here is named as one from elsewhere.
TEST(MergeTest, ASheetFromElsewhereIsNamed) {
  std::string other = ValidDatabase();
  for (int station = 0; station < 300; ++station) {
    other = WithLabel(other, station, "OTHER " + std::to_string(station));
  }
  struct Case {
    const char* sheet;
    std::string bytes;
    std::vector<std::string> warnings;
  };
  const std::string stranger =
      "W would change 300 of 512 stations, and this folder's history knows no "
      "export of this sheet: does this sheet belong to this installation?";
  const Case cases[] = {
      {"STATIONS.csv", CsvOf(other), {stranger}},
      {"STATIONS.xlsx",
       EditedWorkbook(other, other),
       {"this workbook was exported from a STATIONS.DB that this folder's "
        "history does not keep (a workbook from elsewhere?): W imports it as "
        "it stands",
        stranger}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("STATIONS.DB", ValidDatabase());
    dir.Write(c.sheet, c.bytes);
    const ToolRun check = RunToolWithArguments(dir, "", {"check", c.sheet});
    std::string expected;
    for (const std::string& warning : c.warnings) {
      expected += std::string(c.sheet) + ": warning: " + warning + "\n";
    }
    EXPECT_EQ(check.out.substr(0, expected.size()), expected) << c.sheet;
    const ToolRun import = RunToolWithArguments(dir, "", {"import", c.sheet});
    EXPECT_EQ(import.out.substr(0, 8), "WARNING ") << c.sheet;
    EXPECT_EQ(import.exit_code, 0) << c.sheet;
    EXPECT_EQ(dir.Read("STATIONS.DB"), other) << c.sheet;
  }
}

// The import that asks shows the merge, or the conflicts and the ways out,
// before it asks.
TEST(MergeTest, TheImportThatAsksShowsTheMergeFirst) {
  ScratchDir dir;
  const std::string base = ValidDatabase();
  dir.Write("STATIONS.DB", base);
  ASSERT_EQ(
      RunToolWithArguments(dir, "", {"export", "STATIONS.xlsx"}).exit_code, 0);
  dir.Write("STATIONS.DB", WithLabel(base, 20, "NEWER"));  // Outside.
  dir.Write("STATIONS.xlsx", EditedWorkbook(base, WithLabel(base, 21, "MINE")));
  ToolRun run = RunToolWithArguments(dir, "n\n",
                                     {"import", "--confirm", "STATIONS.xlsx"});
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "WARNING STATIONS.xlsx: STATIONS.DB has changed since this sheet "
            "was exported (outside stationedit); the import keeps that newer "
            "change and adds this sheet's 1");
  EXPECT_NE(run.out.find("STATIONS.DB changed since this sheet was exported: "
                         "1 newer station kept, 1 of this sheet's added\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.exit_code, 1);
  dir.Write("STATIONS.xlsx", EditedWorkbook(base, WithLabel(base, 20, "MINE")));
  run = RunToolWithArguments(dir, "Y\n",
                             {"import", "--confirm", "STATIONS.xlsx"});
  EXPECT_EQ(run.exit_code, 2) << run.out;
  EXPECT_NE(run.out.find("stationedit import --as-is STATIONS.xlsx"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(dir.Read("STATIONS.DB"), WithLabel(base, 20, "NEWER"));
}

}  // namespace
