// Keeping a sheet with edits never imported before an export replaces it.

#include "keepsheet.h"

#include "history.h"
#include "import.h"
#include "sheetfile.h"
#include "stationrecord.h"
#include "store/sheetbase.h"

namespace {

// `path` as one word of a command line: in double quotes where it holds
// anything but letters, digits and . / - _
std::string CommandWord(const std::string& path) {
  for (char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '.' || c == '/' ||
                       c == '-' || c == '_';
    if (!plain) return '"' + path + '"';
  }
  return path;
}

}  // namespace

int UnimportedStations(const Sheet& old_sheet, const Sheet& new_sheet) {
  return ChangedStations(ImportSheet(old_sheet).db, ImportSheet(new_sheet).db);
}

Status KeepUnimportedSheet(const FileReplacer& replacer,
                           const std::string& sheet_file,
                           const std::string& fresh, std::ostream& console) {
  // The old sheet that holds the same bytes as the new one (an export over
  // its own) needs no further look; a longer one is never read whole for
  // that.
  FileBytes old;
  FileProblem problem = FileProblem::kNone;
  std::string why;
  int changed = 0;
  switch (ReadFilePrefix(sheet_file, old, fresh.size() + 1, &problem)) {
    case ReadResult::kCannotOpen:
      if (problem == FileProblem::kMissing) return Status::Done();
      [[fallthrough]];
    case ReadResult::kCannotRead:
      why = "could not be read";
      break;
    case ReadResult::kRead: {
      if (old.view() == fresh) return Status::Done();
      Sheet old_sheet;
      if (LoadSheet(sheet_file, old_sheet, &problem) != ReadResult::kRead) {
        why = "could not be read";
        break;
      }
      if (!old_sheet.refusal.empty()) {
        why = "is no sheet of stations as W reads it";
        break;
      }
      changed = UnimportedStations(old_sheet, ParseSheet(sheet_file, fresh));
      if (changed == 0) return Status::Done();
      why = "held changes to " + std::to_string(changed) +
            (changed == 1 ? " station" : " stations") +
            " that were never imported";
      break;
    }
  }
  std::string kept_as;
  Status kept = KeepSheetInHistory(replacer, sheet_file, changed, &kept_as);
  if (!kept.done()) return kept;
  // Imported, the kept sheet is merged against what it was made of.
  CopySheetBase(sheet_file, kept_as);
  // One write: a console shows the line whole. The command that brings
  // the edits back is told where there are edits.
  console << "The previous " + sheet_file + " " + why + "; it is kept as " +
                 kept_as +
                 (changed > 0 ? ": stationedit import " + CommandWord(kept_as) +
                                    " imports it"
                              : std::string()) +
                 "."
          << std::endl;
  return Status::Done();
}
