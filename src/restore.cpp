// Putting back a version of STATIONS.DB from the history.

#include "restore.h"

#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "diff.h"
#include "files.h"
#include "history.h"
#include "stationrecord.h"
#include "terminal.h"

namespace {

Status Refused(const std::string& what) {
  return Status::Stop({"ERROR " + what + "!",
                       "Nothing was changed: stationedit history lists the "
                       "versions it keeps.",
                       std::string(kExitingLine)});
}

// A line for a person: the step, user and computer of a record, and the
// labels of a station, shown as \xHH on a terminal, so that they cannot
// move its cursor or retitle it.
void Show(std::ostream& out, const std::string& line) {
  out << (OutputIsTerminal() ? ForTerminal(line) : line) + '\n';
}

}  // namespace

Status RestoreVersion(std::ostream& out, int number) {
  FileReplacer db_file(kDatabaseFile);
  FileProblem problem = db_file.Lock();
  if (problem != FileProblem::kNone) {
    return CannotReplace(kDatabaseFile, problem);
  }
  // Read under the lock, once: no run changes the history meanwhile.
  HistoryStep step;
  problem = ReadStep(number, step);
  if (problem != FileProblem::kNone) {
    return Status::Stop(
        {"ERROR could not read " + std::string(kHistoryFolder) + "!",
         CauseLine(
             kHistoryFolder,
             problem == FileProblem::kMissing ? FileProblem::kOther : problem,
             false),
         std::string(kExitingLine)});
  }
  if (!step.found) {
    return Refused(number == 0
                       ? "nothing to undo: " + std::string(kHistoryFolder) +
                             " keeps no earlier " + kDatabaseFile
                       : "no version " + std::to_string(number) + " in " +
                             kHistoryFolder);
  }
  const Version& version = step.version;
  std::string db;
  std::string damage = version.damage;
  if (damage.empty()) damage = VersionDatabase(version, db);
  if (!damage.empty()) {
    return Refused("version " + std::to_string(version.number) +
                   " is damaged and is never put back: " + damage);
  }
  // What it replaces, read once: for the history, and for the lines that
  // tell what changes (a missing or short database changes in every
  // station it lacks).
  std::optional<FileBytes> old_db;
  Status read = ReadReplacedDatabase(db_file, old_db);
  if (!read.done()) return read;
  std::string current(old_db.has_value() ? old_db->view() : "");
  const std::string title =
      "Putting back " + std::string(kDatabaseFile) + " as it was before step " +
      std::to_string(version.number) + " (" + version.step + ", " +
      version.time + ", " + version.user + "@" + version.computer + ")";
  if (current == db) {
    Show(out, title + ": it holds that already; nothing was changed.");
    out.flush();
    return Status::Done();
  }
  problem = db_file.Prepare();
  if (problem != FileProblem::kNone) {
    return CannotReplace(kDatabaseFile, problem);
  }
  Status kept = KeepInHistory(
      db_file,
      number == 0 ? std::string("undo")
                  : "restore " + std::to_string(version.number),
      old_db.has_value() ? std::optional(old_db->view()) : std::nullopt, db);
  if (!kept.done()) return kept;
  Status written = db_file.Commit(db);
  if (!written.done()) return written;

  current.resize(kDatabaseSize, '\0');
  int changed = 0;
  const std::vector<std::string> lines =
      DatabaseChanges(current, db, "changed", changed);
  // Each line is one write: a console shows it whole.
  Show(out, title + ":");
  for (const std::string& line : lines) Show(out, line);
  Show(out, std::to_string(changed) + " of 512 stations changed");
  if (old_db.has_value()) {
    Show(out, "The " + std::string(kDatabaseFile) + " it replaced is kept in " +
                  kHistoryFolder + ": stationedit undo puts it back.");
  }
  out.flush();
  return Status::Done();
}
