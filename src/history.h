// STATIONS.history: every STATIONS.DB the tool replaces, kept beside it
// before the rename, with the step that replaced it, so that each step can
// be looked at and undone; and every sheet an export replaced while it held
// edits that were never imported.
//
// The folder holds, for version N (numbered on from 1, a number never
// given twice):
//   NNNN.DB    the STATIONS.DB that step N replaced: a hard link to the old
//              file where the file system allows one, a copy otherwise
//   NNNN.txt   step N: what it was ("import STATIONS.xlsx", "undo",
//              "restore 3"), when, by whom, how many stations it changed,
//              and the checksums (CRC-32) of NNNN.DB and of what it wrote
// and for each kept sheet:
//   sheet-NNNN-NAME   the sheet file NAME as it was (sheet-0002-STATIONS.xlsx)
// NNNN.txt is written last, under a temporary name then renamed, so a
// version is there whole or not at all; an NNNN.DB without its NNNN.txt is
// what an interrupted run left, removed by the next. Everything is done
// under the lock of the folder of the file replaced, so runs at once never
// take one number twice. The newest kKeptVersions versions, and as many
// sheets, are kept; the oldest go.

#ifndef STATIONEDIT_HISTORY_H_
#define STATIONEDIT_HISTORY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "status.h"

inline constexpr char kHistoryFolder[] = "STATIONS.history";
inline constexpr int kKeptVersions = 50;

// One version, as its NNNN.txt tells it.
struct Version {
  int number = 0;
  std::string step;  // "import STATIONS.xlsx", "undo", "restore 3".
  std::string time;  // "2025-01-14 10:22:33", local time.
  std::string user;  // Who ran the step, and on which computer.
  std::string computer;
  int changed = 0;           // The stations the step changed.
  uint32_t kept_crc = 0;     // Of NNNN.DB, as it was kept.
  uint32_t written_crc = 0;  // Of the STATIONS.DB the step wrote.
  // Why it may not be restored, in words ("0007.DB holds 4,096 bytes, not
  // 100,352"); empty when it is whole.
  std::string damage;
};

// The names of version `number`'s files in the folder: "0007.DB",
// "0007.txt".
std::string VersionDatabaseName(int number);
std::string VersionStepName(int number);

// The versions in the history, newest first, each checked as
// VersionDatabase() checks it. False when the folder is there but cannot be
// read; a folder that is not there holds none.
bool ReadVersions(std::vector<Version>& versions);

// The 100,352 bytes of version `version`'s database into `db`, checked
// against the size and checksum it was kept with; an empty text when they
// hold, else why not (and `db` is then not to be used).
std::string VersionDatabase(const Version& version, std::string& db);

// The checksum of a database (CRC-32), as NNNN.txt records it.
uint32_t DatabaseChecksum(std::string_view bytes);

// The number of stations whose records differ between two databases; a
// record missing from a short one differs.
int ChangedStations(std::string_view old_db, std::string_view new_db);

// Before `replacer` (prepared, with the folder's lock) replaces STATIONS.DB
// with `data` in the step `step`: keeps the file it replaces as the next
// version, and hands `replacer` what finishes that version at the commit
// (its NNNN.txt, written before the rename) and drops the oldest after it.
// Called before anything is said. Done too where there is no file to
// replace, and where it holds `data` already (a step that changes no byte
// touches no history); otherwise the stop that says why the old file
// cannot be kept, and nothing is changed.
Status KeepInHistory(FileReplacer& replacer, std::string step,
                     std::string_view data);

// Keeps the sheet file that `replacer` (prepared, with the folder's lock)
// is about to replace as the next "sheet-NNNN-NAME" of the history, `NAME`
// being `sheet_file`, and drops the oldest kept sheets beyond
// kKeptVersions. Done when kept; otherwise the stop that says why not.
Status KeepSheetInHistory(const FileReplacer& replacer,
                          const std::string& sheet_file);

// The stop of a run that cannot keep `file_name` in the history.
Status CannotKeep(std::string_view file_name, FileProblem problem);

// "100,352": a count with a comma between each three digits.
std::string WithCommas(size_t count);

#endif  // STATIONEDIT_HISTORY_H_
