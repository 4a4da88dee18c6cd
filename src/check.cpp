// The check of the sheet: every finding at once, and a summary.

#include "check.h"

#include <algorithm>
#include <vector>

#include "files.h"
#include "findings.h"
#include "import.h"
#include "mergeimport.h"
#include "sheet.h"
#include "sheetfile.h"

int ReportFindings(const std::vector<Finding>& findings, bool sheet_read,
                   const std::string& sheet_file, std::ostream& out) {
  int errors = 0, warnings = 0, moved = 0;
  for (const Finding& finding : findings) {
    out << FindingLine(finding) << '\n';
    // "and N more like it" stands for N findings.
    (finding.error ? errors : warnings) += std::max(finding.hidden, 1);
    moved += finding.moved;
  }
  out << sheet_file << ": ";
  if (findings.empty()) {
    out << "no errors, no warnings: W imports it as it stands" << std::endl;
    return 0;
  }
  out << errors << (errors == 1 ? " error, " : " errors, ") << warnings
      << (warnings == 1 ? " warning" : " warnings");
  if (moved > 0) {
    out << " (" << moved << (moved == 1 ? " station" : " stations")
        << " would take the values of another)";
  }
  if (sheet_read) {
    out << (errors > 0 ? ": W refuses it" : ": W imports it with changes");
  }
  out << std::endl;
  return errors > 0 ? 2 : 1;
}

int CheckCommand(std::ostream& out, const std::string& sheet_file) {
  FileProblem problem = FileProblem::kNone;
  Sheet sheet;
  switch (LoadSheet(sheet_file, sheet, &problem)) {
    case ReadResult::kCannotOpen:
      return ReportFindings({CannotOpenFinding(sheet_file, problem)}, false,
                            sheet_file, out);
    case ReadResult::kCannotRead:
      return ReportFindings({CannotReadFinding(sheet_file)}, false, sheet_file,
                            out);
    case ReadResult::kRead:
      break;
  }
  if (!sheet.source.empty()) out << ReadingLine(sheet) << '\n';
  // The database the sheet would replace, where there is a whole one, shows
  // which stations would take another's values.
  FileBytes db;
  const bool whole =
      ReadFilePrefix(kDatabaseFile, db, kDatabaseSize) == ReadResult::kRead;
  const std::string_view current =
      whole && db.size() == kDatabaseSize ? db.view() : std::string_view();
  // The merge with what changed in STATIONS.DB since the sheet's base: its
  // conflicts are errors, the merge itself a warning.
  const Import import = ImportSheet(sheet);
  const MergedImport merged = MergeImport(sheet, import, current, false);
  const std::vector<Finding> findings =
      AllFindings(sheet, import, merged, current);
  return ReportFindings(findings, sheet.refusal.empty(), sheet_file, out);
}
