// The history's list and the changes of one step.

#include "historycommand.h"

#include <cstdio>
#include <vector>

#include "console.h"
#include "diff.h"
#include "stationrecord.h"
#include "store/historyfolder.h"
#include "terminal.h"

namespace {

// A line for a person: bytes that could move a terminal's cursor are shown
// as \xHH there.
void Show(std::ostream& out, const std::string& line) {
  // Only a screen gets the escaped form; into a pipe or a file the line's bytes go out unaltered,
  // so a program reading them sees names as they are.
  out << (OutputIsTerminal() ? ForTerminal(line) : line) << '\n';
}

std::string Stations(int count) {
  return std::to_string(count) + (count == 1 ? " station" : " stations");
}

// For example "step 7 (import STATIONS.csv, 2025-01-14 10:22:33, anna@PC7)". StepCommand() puts it
// in both its heading and its refusal, so the two name the step alike.
std::string StepTitle(const Version& v) {
  return "step " + std::to_string(v.number) + " (" + v.step + ", " + v.time +
         ", " + v.user + "@" + v.computer + ")";
}

std::string NumberColumn(int number) {
  // The width pads but never cuts: 7 gives "   7", while 12345 takes five characters and shifts
  // the rest of its line. The buffer has room for any 32-bit int with its sign and the closing
  // null.
  char text[16];
  std::snprintf(text, sizeof text, "%4d", number);
  return text;
}

// Why the history's folder cannot be read, in words.
std::string FolderCause(FileProblem problem) {
  switch (problem) {
    case FileProblem::kNotAFolder:
      return "it is a file, not a folder";
    case FileProblem::kLink:
      return "it is a symbolic link, which stationedit never follows";
    case FileProblem::kNoPermission:
      return "this user may not read it";
    default:
      return "it cannot be listed";
  }
}

// What `database` (the name of the one after the step) holds, read for
// `history N`: empty, or why it cannot be compared.
std::string ReadAfter(const std::string& name, std::string& after) {
  FileProblem problem = FileProblem::kNone;
  // Asking for one byte past kDatabaseSize tells a file that is too long from one that fits,
  // without reading all of a huge one.
  switch (ReadFilePrefix(name, after, kDatabaseSize + 1, &problem)) {
    case ReadResult::kCannotOpen:
      if (problem == FileProblem::kMissing) return name + " is missing";
      if (problem == FileProblem::kFolder) {
        return name + " is a folder, not a file";
      }
      if (problem == FileProblem::kNotAFile) {
        return name + " is not a plain file";
      }
      return name + " cannot be read";
    case ReadResult::kCannotRead:
      return name + " cannot be read";
    case ReadResult::kRead:
      break;
  }
  if (after.size() != kDatabaseSize) {
    // A longer file was read only to its first surplus byte, so its true size is not known here
    // and the text can say no more than "more than". A shorter one was read to its end, so its
    // size is exact.
    return name + " holds " +
           (after.size() > kDatabaseSize
                ? "more than " + WithCommas(kDatabaseSize) + " bytes"
                : WithCommas(after.size()) + " bytes, not " +
                      WithCommas(kDatabaseSize));
  }
  return std::string();
}

}  // namespace

std::string VersionLine(const Version& version) {
  std::string line = NumberColumn(version.number);
  // A step that could not be read tells nothing but its damage.
  if (!version.step.empty()) {
    line += "  " + version.time + "  " + version.user + "@" + version.computer +
            "  " + version.step + "  " + Stations(version.changed) + " changed";
  }
  if (!version.damage.empty()) line += "  damaged: " + version.damage;
  return line;
}

std::string KeptSheetText(const KeptSheet& sheet, int imported_by) {
  std::string line = NumberColumn(sheet.number);
  if (sheet.recorded) {
    line += "  " + sheet.time + "  " + sheet.user + "@" + sheet.computer;
  }
  line += "  " + InHistory(sheet.file);
  // An import since outranks the count recorded when the sheet was kept: with 3 stations changed
  // and step 7 importing it, the line says "imported by step 7" and no longer "never imported".
  if (imported_by > 0) {
    line += "  imported by step " + std::to_string(imported_by);
  } else if (sheet.recorded) {
    // KeepUnimportedSheet() passes a count of 0 only for a sheet it could not read or that was
    // refused, since a readable one without changes is not kept at all. So 0 here does not mean a
    // sheet without edits.
    line += sheet.changed > 0
                ? "  " + Stations(sheet.changed) + " never imported"
                : std::string("  no sheet of stations as W reads it");
  }
  if (!sheet.damage.empty()) line += "  damaged: " + sheet.damage;
  return line;
}

int HistoryCommand(std::ostream& out) {
  HistoryList history;
  const FileProblem problem = ReadHistory(history);
  if (problem != FileProblem::kNone) {
    Show(out, std::string(kHistoryFolder) +
                  " cannot be read: " + FolderCause(problem) + ".");
    return 2;
  }
  // An empty history is no failure: badly named files and kept sheets may still follow, and the
  // status stays 0.
  if (history.versions.empty()) {
    Show(out, std::string(kHistoryFolder) + " holds no version of " +
                  kDatabaseFile + " yet.");
  }
  for (const Version& version : history.versions) {
    Show(out, VersionLine(version));
  }
  for (const std::string& name : history.unfit) {
    Show(out, "   ?  damaged: " + name +
                  " is named with a number of other than " +
                  std::to_string(kNumberDigits) + " digits, so it is no step");
  }
  if (!history.sheets.empty()) {
    Show(out,
         "Sheets that an export replaced while they held edits never "
         "imported (stationedit import imports one):");
  }
  for (const KeptSheet& sheet : history.sheets) {
    // The newest step that imported the kept sheet by the name it has.
    int imported_by = 0;
    // The versions come newest first, so the first match is the newest import and the search stops
    // there. The step's text must equal "import " and the sheet's path in the history exactly;
    // without a match, 0 stays and means not imported.
    for (const Version& version : history.versions) {
      if (version.step == "import " + InHistory(sheet.file)) {
        imported_by = version.number;
        break;
      }
    }
    Show(out, KeptSheetText(sheet, imported_by));
  }
  out.flush();
  return 0;
}

int VersionNumber(const std::string& text) {
  // Only plain digits of bounded length reach std::stoi, which by itself would accept "+7" or "7x"
  // and throw on an empty text. Leading zeros do no harm, and "0" gives 0, the same answer as for
  // no number.
  if (text.empty() || text.size() > static_cast<size_t>(kNumberDigits) ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  return std::stoi(text);
}

int StepCommand(std::ostream& out, int number) {
  HistoryStep step;
  const FileProblem problem = ReadStep(number, step);
  if (problem != FileProblem::kNone) {
    Show(out, std::string(kHistoryFolder) +
                  " cannot be read: " + FolderCause(problem) + ".");
    return 2;
  }
  if (!step.found) {
    Show(out, std::string(kHistoryFolder) + " holds no version " +
                  std::to_string(number) +
                  ": stationedit history lists the versions it keeps.");
    return 2;
  }
  const Version& version = step.version;
  std::string before, after;
  // Holds the first reason the step cannot be shown. Each later read runs only while it is empty,
  // so that reason is the one told and no database is compared unless both were read.
  std::string damage = version.damage;
  if (damage.empty()) damage = VersionDatabase(version, before);
  // The version after this one, or STATIONS.DB after the last step.
  const Version* next = step.next.has_value() ? &*step.next : nullptr;
  // Each version keeps the database its step replaced, so what step 7 left behind is what step 8
  // kept. Damage noted in the next version's record therefore stops step 7 from being shown too.
  if (damage.empty() && next != nullptr) {
    damage = next->damage;
    if (damage.empty()) damage = VersionDatabase(*next, after);
  } else if (damage.empty()) {
    damage = ReadAfter(kDatabaseFile, after);
  }
  if (!damage.empty()) {
    Show(out, "What " + StepTitle(version) +
                  " changed cannot be shown: " + damage + ".");
    return 2;
  }
  Show(out, "What " + StepTitle(version) + " changed:");
  // The comparison below runs from the database before the step to the one found after it, so
  // edits made in between by other means cannot be told apart from the step's own. A checksum
  // other than the one recorded at writing reveals them, and the reader is warned before the
  // changes are listed.
  if (DatabaseChecksum(after) != version.written_crc) {
    Show(out, "The " + std::string(kDatabaseFile) +
                  " it wrote was changed outside stationedit before " +
                  (next != nullptr ? "step " + std::to_string(next->number)
                                   : std::string("now")) +
                  "; those changes are shown too.");
  }
  // Filled by DatabaseChanges() before the first line is shown. It counts stations, not lines, as
  // one station may have several changed fields.
  int changed = 0;
  for (const std::string& line :
       DatabaseChanges(before, after, "changed", changed)) {
    Show(out, line);
  }
  Show(out, std::to_string(changed) + " of 512 stations changed");
  out.flush();
  return 0;
}
