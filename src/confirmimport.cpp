// The import that asks first.

#include "confirmimport.h"

#include <algorithm>
#include <vector>

#include "console.h"
#include "diff.h"
#include "files.h"
#include "findings.h"
#include "import.h"
#include "mergeimport.h"
#include "sheetfile.h"
#include "terminal.h"
#include "writestationsdb.h"

namespace {

// A stop, with no pause: the double-click script pauses.
int Stopped(const Status& stop, std::ostream& out) {
  WriteStop(stop, out, OutputIsTerminal());
  return 1;
}

// Each line is one write: a console shows it whole.
void Show(std::ostream& out, const std::string& line) {
  // The line end is added after ForTerminal(), which would turn it into \x0A.
  out << (OutputIsTerminal() ? ForTerminal(line) : line) + "\n";
}

}  // namespace

int ConfirmImportCommand(std::ostream& out, std::istream& answers,
                         const std::string& sheet_file, bool as_is) {
  Sheet sheet;
  FileProblem problem = FileProblem::kNone;
  switch (LoadSheet(sheet_file, sheet, &problem)) {
    case ReadResult::kCannotOpen:
      return Stopped(problem == FileProblem::kMissing
                         ? SheetNotFound(sheet_file)
                         : CannotOpen(sheet_file, problem),
                     out);
    case ReadResult::kCannotRead:
      return Stopped(CouldNotRead(sheet_file), out);
    case ReadResult::kRead:
      break;
  }
  if (!sheet.source.empty()) Show(out, ReadingLine(sheet));
  const Import import = ImportSheet(sheet);
  FileBytes db;
  FileProblem db_problem = FileProblem::kNone;
  const ReadResult db_read =
      ReadFilePrefix(kDatabaseFile, db, kDatabaseSize, &db_problem);
  // A file that opens but holds fewer than kDatabaseSize bytes counts as no table: `current` is
  // then empty for the merge and the findings, while DiffChanges() below still gets the read
  // result and the bytes as they were read.
  const bool whole = db_read == ReadResult::kRead && db.size() == kDatabaseSize;
  const std::string_view current = whole ? db.view() : std::string_view();
  const MergedImport merged = MergeImport(sheet, import, current, as_is);
  const std::vector<Finding> findings =
      AllFindings(sheet, import, merged, current);
  if (!import.stop.done() || !merged.stop.done()) {
    int shown = 0, more = 0;
    for (const Finding& finding : findings) {
      if (!finding.error) continue;
      if (shown == kToldWarnings) {
        // A finding past the limit counts for as many as its `hidden` says, and for one at least:
        // two of them with `hidden` 0 and 5 add 1 + 5 = 6.
        more += std::max(finding.hidden, 1);
        continue;
      }
      ++shown;
      Show(out, FindingLine(finding));
    }
    if (more > 0) {
      Show(out, sheet_file + ": " + std::to_string(more) +
                    " more errors: stationedit check " + sheet_file +
                    " lists them all");
    }
    // The ways out of a conflict with newer changes.
    if (import.stop.done()) {
      // With import.stop done, the stop that led here is the merge's. Its last line but one is
      // shown, so a merge stop must have at least two lines.
      const std::vector<std::string>& stop = merged.stop.lines();
      Show(out, stop[stop.size() - 2]);
    }
    out.flush();
    return 2;
  }
  for (const std::string& line : ImportWarningLines(sheet, findings)) {
    Show(out, line);
  }
  // Only a result other than 0 and 2 goes on to the question; both of those end with status 1 and
  // nothing written.
  switch (
      DiffChanges(out, sheet, import, merged, db_read, db_problem, db.view())) {
    case 0:
      Show(out, std::string(kDatabaseFile) +
                    " holds these stations already: there is nothing to "
                    "import.");
      out.flush();
      return 1;
    case 2:
      out.flush();
      return 1;
    default:
      break;
  }
  const std::vector<std::string> kinds = FindingKindLines(findings);
  if (!kinds.empty()) out << '\n';
  for (const std::string& line : kinds) Show(out, line);
  // The prompt has no line end, so it is flushed to be seen before the read waits.
  out << "\nImport these changes into STATIONS.DB? [Y/N] " << std::flush;
  std::string answer;
  std::getline(answers, answer);
  // getline() takes off only the LF, so an answer ended by CR LF arrives as "Y\r". At the end of
  // the input the answer stays empty, which counts as a no, as "yes" or " Y" do.
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  out << '\n';
  if (answer != "Y" && answer != "y") {
    Show(out, std::string(kDatabaseFile) + " was not changed.");
    out.flush();
    return 1;
  }
  // ImportFiles() is given the sheet's name, not the sheet read above, so what was shown goes with
  // it for comparison. `options` holds only a pointer to it: `shown` must outlive the call.
  const ShownImport shown{merged.db(import), std::string(current)};
  ImportOptions options;
  options.as_is = as_is;
  options.shown = &shown;
  const Status status = ImportFiles(out, sheet_file, options);
  if (!status.done()) return Stopped(status, out);
  out << std::endl;
  return 0;
}
