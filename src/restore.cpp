// Putting back a version of STATIONS.DB from the history.

#include "restore.h"

#include <string>
#include <vector>

#include "diff.h"
#include "files.h"
#include "history.h"
#include "stationrecord.h"

namespace {

Status Refused(const std::string& what) {
  return Status::Stop({"ERROR " + what + "!",
                       "Nothing was changed: stationedit history lists the "
                       "versions it keeps.",
                       std::string(kExitingLine)});
}

}  // namespace

Status RestoreVersion(std::ostream& out, int number) {
  FileReplacer db_file(kDatabaseFile);
  FileProblem problem = db_file.Lock();
  if (problem != FileProblem::kNone) {
    return CannotReplace(kDatabaseFile, problem);
  }
  // Read under the lock: no run changes the history meanwhile.
  std::vector<Version> versions;
  if (!ReadVersions(versions)) {
    return Status::Stop(
        {"ERROR could not read " + std::string(kHistoryFolder) + "!",
         CauseLine(kHistoryFolder, FileProblem::kNoPermission, false),
         std::string(kExitingLine)});
  }
  const Version* version = nullptr;
  for (const Version& v : versions) {
    if (number == 0 || v.number == number) {
      version = &v;
      break;
    }
  }
  if (version == nullptr) {
    return Refused(number == 0
                       ? "nothing to undo: " + std::string(kHistoryFolder) +
                             " keeps no earlier " + kDatabaseFile
                       : "version " + std::to_string(number) +
                             " is no longer in " + kHistoryFolder);
  }
  std::string db;
  std::string damage = version->damage;
  if (damage.empty()) damage = VersionDatabase(*version, db);
  if (!damage.empty()) {
    return Refused("version " + std::to_string(version->number) +
                   " is damaged and is never put back: " + damage);
  }
  // What it replaces, for the lines that tell what changes; a missing or
  // short database changes in every station it lacks.
  std::string current;
  const bool replaced = ReadFilePrefix(kDatabaseFile, current, kDatabaseSize) !=
                        ReadResult::kCannotOpen;
  const std::string title =
      "Putting back " + std::string(kDatabaseFile) + " as it was before step " +
      std::to_string(version->number) + " (" + version->step + ", " +
      version->time + ", " + version->user + "@" + version->computer + ")";
  if (current == db) {
    out << title + ": it holds that already; nothing was changed." << std::endl;
    return Status::Done();
  }

  problem = db_file.Prepare();
  if (problem != FileProblem::kNone) {
    return CannotReplace(kDatabaseFile, problem);
  }
  Status kept = KeepInHistory(
      db_file,
      number == 0 ? std::string("undo")
                  : "restore " + std::to_string(version->number),
      db);
  if (!kept.done()) return kept;
  if (!db_file.Commit(db)) return CouldNotWrite(kDatabaseFile);

  current.resize(kDatabaseSize, '\0');
  int changed = 0;
  const std::vector<std::string> lines =
      DatabaseChanges(current, db, "changed", changed);
  // Each line is one write: a console shows it whole.
  out << title + ":" << '\n';
  for (const std::string& line : lines) out << line + '\n';
  out << std::to_string(changed) + " of 512 stations changed" << '\n';
  if (replaced) {
    out << "The " + std::string(kDatabaseFile) + " it replaced is kept in " +
               kHistoryFolder + ": stationedit undo puts it back."
        << '\n';
  }
  out.flush();
  return Status::Done();
}
