// The check of the sheet: every finding at once, and a summary.

#include "check.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "files.h"
#include "findings.h"
#include "sheet.h"

namespace {

// Prints the findings and the summary line; returns the exit status. What
// W would do is said only of a sheet that could be read.
int Report(const std::vector<Finding>& findings, bool sheet_read,
           std::ostream& out) {
  int errors = 0, warnings = 0;
  for (const Finding& finding : findings) {
    out << FindingLine(finding) << '\n';
    // "and N more like it" stands for N findings.
    (finding.error ? errors : warnings) += std::max(finding.hidden, 1);
  }
  out << kSheetFile << ": ";
  if (findings.empty()) {
    out << "no errors, no warnings: W imports it as it stands" << std::endl;
    return 0;
  }
  out << errors << (errors == 1 ? " error, " : " errors, ") << warnings
      << (warnings == 1 ? " warning" : " warnings");
  if (sheet_read) {
    out << (errors > 0 ? ": W refuses it" : ": W imports it with changes");
  }
  out << std::endl;
  return errors > 0 ? 2 : 1;
}

}  // namespace

int CheckCommand(std::ostream& out) {
  FileProblem problem = FileProblem::kNone;
  std::unique_ptr<ByteSource> in = OpenInput(kSheetFile, &problem);
  if (in == nullptr) {
    return Report({CannotOpen(kSheetFile, problem)}, false, out);
  }
  const Sheet sheet = ReadSheet(*in);
  if (sheet.read_error) return Report({CannotRead(kSheetFile)}, false, out);
  return Report(SheetFindings(sheet), true, out);
}
