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
// and for each kept sheet N (numbered on their own):
//   sheet-NNNN-NAME   the sheet file NAME as it was (sheet-0002-STATIONS.xlsx)
//   sheet-NNNN.txt    the export that replaced it, when, by whom, and how
//                     many of its stations were never imported
// (store/historynames.h). A version's record is written last, under a
// temporary name then renamed, and it, the kept database and the folder's
// names are on the disk before STATIONS.DB is renamed: a version is there
// whole or not at all, also after a power cut. An NNNN.DB without its
// NNNN.txt is what an interrupted run left, removed by the next. Everything
// is done under the lock of the working folder, so runs at once never take
// one number twice. The newest kKeptVersions versions, and the newest
// kKeptSheets sheets, are kept; the oldest go. Neither STATIONS.history nor
// an entry in it is followed where it is a symbolic link.

#ifndef STATIONEDIT_HISTORY_H_
#define STATIONEDIT_HISTORY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "status.h"
#include "store/historynames.h"
#include "store/historyrecord.h"

// One version, as its NNNN.txt tells it.
struct Version : Record {
  int number = 0;
  // Why it may not be restored, in words ("0007.DB holds 4,096 bytes, not
  // 100,352"); empty when nothing is known against it.
  std::string damage;
};

// One kept sheet, and its record where it has one (a sheet kept by an
// older stationedit has none).
struct KeptSheet : Record {
  int number = 0;
  std::string file;  // Its name in the history: "sheet-0004-STATIONS.xlsx".
  bool recorded = false;
  std::string damage;  // Why its record cannot be read; empty when it can.
};

// What the history holds, newest first, from the records alone.
struct HistoryList {
  std::vector<Version> versions;
  std::vector<KeptSheet> sheets;
  // Names of entries whose number does not fit: damaged, never a step.
  std::vector<std::string> unfit;
};

// Reads every record of the history, and looks at each version's database
// (is it there, a plain file, of a database's size) without reading it: a
// version's checksum is checked where it is shown, restored or compared
// (VersionDatabase()). A folder that is not there holds nothing; otherwise
// why it cannot be read (kLink, kNotAFolder, ...).
FileProblem ReadHistory(HistoryList& history);

// One step of the history, from the records of its version and of the one
// after it alone.
struct HistoryStep {
  bool found = false;  // Whether the history holds the version asked for.
  Version version;
  std::optional<Version> next;  // The version after it, if there is one.
};

// The version `number` (0: the newest) and the one after it. Why not where
// the history cannot be read; a history without that version is kNone with
// `found` false.
FileProblem ReadStep(int number, HistoryStep& step);

// The names of version `number`'s files in the folder: "0007.DB",
// "0007.txt".
std::string VersionDatabaseName(int number);
std::string VersionStepName(int number);

// The 100,352 bytes of version `version`'s database into `db`, checked
// against the size and checksum it was kept with; an empty text when they
// hold, else why not (and `db` is then not to be used).
std::string VersionDatabase(const Version& version, std::string& db);

// The checksum of a database (CRC-32), as NNNN.txt records it.
uint32_t DatabaseChecksum(std::string_view bytes);

// The number of stations whose records differ between two databases; a
// record missing from a short one differs.
int ChangedStations(std::string_view old_db, std::string_view new_db);

// Reads the STATIONS.DB that `replacer` (with the working folder's lock) is
// to replace, once, up to one byte past a database's size (a longer one
// is damage enough): into `old`, which stays empty where there is none.
// The stop when it is there but cannot be read.
Status ReadReplacedDatabase(const FileReplacer& replacer,
                            std::optional<FileBytes>& old);

// Before `replacer` replaces STATIONS.DB with `data` in the step `step`:
// keeps the file it replaces, whose bytes `old_db` are, as the next
// version, and hands `replacer` what finishes that version at the commit
// (its NNNN.txt and the folder, on the disk before the rename) and drops
// the oldest after it. Called before anything is said. Done too where
// there is no file to replace (`old_db` empty), and where it holds `data`
// already (a step that changes no byte touches no history); otherwise the
// stop that says why the old file cannot be kept, and nothing is changed.
// Where it keeps a version and `data_crc` is given, the checksum of `data`
// that the version's record holds goes there too.
Status KeepInHistory(FileReplacer& replacer, std::string step,
                     std::optional<std::string_view> old_db,
                     std::string_view data,
                     std::optional<uint32_t>* data_crc = nullptr);

// Keeps the sheet file `sheet_file` that `replacer` (prepared, with the
// working folder's lock) is about to replace as the next kept sheet,
// "sheet-NNNN-NAME" (NAME its file name without a folder), with its record
// (`unimported` stations never imported, 0 where it is no sheet W reads),
// and drops the oldest kept sheets past kKeptSheets. Done with `*kept`
// its path ("STATIONS.history/sheet-0004-STATIONS.xlsx"); otherwise the
// stop that says why not.
Status KeepSheetInHistory(const FileReplacer& replacer,
                          const std::string& sheet_file, int unimported,
                          std::string* kept);

// The stop of a run that cannot keep `file_name` in the history.
Status CannotKeep(std::string_view file_name, FileProblem problem);

// Whether the folder `folder` is STATIONS.history or lies inside one,
// which is no folder to work in: its versions are of the STATIONS.DB
// beside it.
bool InsideHistory(const std::string& folder);

// "100,352": a count with a comma between each three digits.
std::string WithCommas(size_t count);

#endif  // STATIONEDIT_HISTORY_H_
