// Reading the history back: its records, one step's versions, and a
// version's database checked against what was kept.

#include <algorithm>

#include "crc32.h"
#include "history.h"
#include "stationrecord.h"
#include "store/historyfolder.h"
#include "text.h"

namespace {

// What stands under an entry's name, in words, where it is no plain file
// that can be read; empty when it is one.
std::string Unreadable(const std::string& name, FileProblem problem) {
  switch (problem) {
    case FileProblem::kNone:
      return std::string();
    case FileProblem::kMissing:
      return name + " is missing";
    case FileProblem::kFolder:
      return name + " is a folder, not a file";
    case FileProblem::kLink:
      return name + " is a symbolic link, which stationedit never follows";
    case FileProblem::kNotAFile:
      return name + " is not a plain file";
    default:
      return name + " cannot be read";
  }
}

// The first `max_bytes` bytes of the entry `name` into `bytes`, never
// through a symbolic link; empty, or why not in words.
std::string ReadEntry(const std::string& name, FileBytes& bytes,
                      size_t max_bytes, FileProblem* why = nullptr) {
  FileProblem problem = FileProblem::kNone;
  std::unique_ptr<ByteSource> in =
      Files().OpenForReading(InHistory(name), /*follow_links=*/false, &problem);
  // Tells only why the opening failed. A failure while reading leaves it kNone, so ReadRecord()
  // takes that entry as damaged, not as gone.
  if (why != nullptr) *why = problem;
  if (in == nullptr) return Unreadable(name, problem);
  if (ReadPrefix(*in, bytes, max_bytes) != ReadResult::kRead) {
    return name + " cannot be read";
  }
  return std::string();
}

// Reads the record of entry `number` of `series` into `record`; false when
// it is gone (dropped by a run meanwhile). `*damage` says why it cannot be
// read, where it cannot.
bool ReadRecord(Series series, int number, Record& record,
                std::string* damage) {
  const std::string name = RecordName(series, number);
  FileBytes text;
  FileProblem problem = FileProblem::kNone;
  *damage = ReadEntry(name, text, kMaxRecordSize, &problem);
  // Only a missing file counts as gone; a link, a folder or an unreadable file stays an entry,
  // with its damage told.
  if (problem == FileProblem::kMissing) return false;
  // At most kMaxRecordSize bytes are read, so a full buffer may be a longer file cut short; a
  // record of exactly that size is therefore refused as well.
  if (damage->empty() && (text.size() == kMaxRecordSize ||
                          !ParseRecord(series, text.view(), record))) {
    // Clears whatever a failed parse has filled in. This comes before the damage is set, because
    // callers pass the damage string of the same object they pass as the record.
    record = Record();
    *damage = name + " is not as stationedit wrote it";
  }
  return true;
}

// What a look at version `number`'s database, without reading it, finds
// against it; empty when nothing.
std::string LookAtDatabase(int number) {
  const std::string name = VersionDatabaseName(number);
  const FileStat there = Files().Stat(InHistory(name));
  if (there.problem != FileProblem::kNone) return name + " cannot be read";
  switch (there.kind) {
    case FileStat::kMissing:
      return Unreadable(name, FileProblem::kMissing);
    case FileStat::kFolder:
      return Unreadable(name, FileProblem::kFolder);
    case FileStat::kLink:
      return Unreadable(name, FileProblem::kLink);
    case FileStat::kOther:
      return Unreadable(name, FileProblem::kNotAFile);
    case FileStat::kFile:
      break;
  }
  // Only the size is compared here. A database of the right size with other bytes passes, and is
  // found by the checksum in VersionDatabase().
  if (there.size > kDatabaseSize) {
    return name + " holds more than " + WithCommas(kDatabaseSize) + " bytes";
  }
  if (there.size < kDatabaseSize) {
    return name + " holds " + WithCommas(there.size) + " bytes, not " +
           WithCommas(kDatabaseSize);
  }
  return std::string();
}

// Version `number` from its record, and a look at its database; false
// when it is gone.
bool ReadVersion(int number, Version& version) {
  version = Version();
  version.number = number;
  if (!ReadRecord(Series::kVersions, number, version, &version.damage)) {
    return false;
  }
  // Set again after the read, so that the number is the one in the file's name whatever
  // ReadRecord() did to the version.
  version.number = number;
  // Damage to the record is told first; the database is looked at only when the record is whole,
  // so one message never overwrites the other.
  if (version.damage.empty()) version.damage = LookAtDatabase(number);
  return true;
}

}  // namespace

// KeepInHistory() puts this sum in the record and VersionDatabase() compares against it, so a
// change here would make every version already kept look altered.
uint32_t DatabaseChecksum(std::string_view bytes) { return Crc32(0, bytes); }

std::string VersionDatabaseName(int number) {
  return KeptName(Series::kVersions, number);
}

std::string VersionStepName(int number) {
  return RecordName(Series::kVersions, number);
}

std::string WithCommas(size_t count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 gets one with 6 left and
    // one with 3 left, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

int ChangedStations(std::string_view old_db, std::string_view new_db) {
  int changed = 0;
  for (size_t at = 0; at < kDatabaseSize; at += kRecordSize) {
    // The start is held to the size because substr() throws past the end; a file that is too short
    // gives an empty or partial piece instead.
    const std::string_view a =
        old_db.substr(std::min(at, old_db.size()), kRecordSize);
    const std::string_view b =
        new_db.substr(std::min(at, new_db.size()), kRecordSize);
    // A station that the old file holds only in part, or not at all, counts as changed even if the
    // new file is just as short there. Bytes past kDatabaseSize are not compared.
    changed += a.size() != kRecordSize || a != b;
  }
  return changed;
}

std::string VersionDatabase(const Version& version, std::string& db) {
  const std::string name = VersionDatabaseName(version.number);
  FileBytes bytes;
  // One byte more than a database holds is enough to tell a file that is too long, without reading
  // all of it.
  const std::string unreadable = ReadEntry(name, bytes, kDatabaseSize + 1);
  // Filled before the checks, so the caller has the bytes that were read even when a message is
  // returned.
  db.assign(bytes.view());
  if (!unreadable.empty()) return unreadable;
  if (db.size() > kDatabaseSize) {
    return name + " holds more than " + WithCommas(kDatabaseSize) + " bytes";
  }
  if (db.size() < kDatabaseSize) {
    return name + " holds " + WithCommas(db.size()) + " bytes, not " +
           WithCommas(kDatabaseSize);
  }
  if (DatabaseChecksum(db) != version.kept_crc) {
    return name + " is not the file that was kept: it has been changed";
  }
  return std::string();
}

FileProblem ReadHistory(HistoryList& history) {
  history = HistoryList();
  HistoryEntries entries;
  const FileProblem problem = ListHistory(Files(), entries);
  if (problem != FileProblem::kNone) return problem;
  const HistoryEntries::OfSeries& versions = entries.of(Series::kVersions);
  // Walked from the back, so the newest version comes first. The records lead here: a database
  // without a record is not listed.
  for (auto it = versions.records.rbegin(); it != versions.records.rend();
       ++it) {
    Version version;
    // A record dropped since the listing is passed over, while a damaged one is listed with its
    // damage.
    if (ReadVersion(*it, version)) history.versions.push_back(version);
  }
  const HistoryEntries::OfSeries& sheets = entries.of(Series::kSheets);
  // Here the kept files lead, not the records, so a sheet whose record is missing is still listed,
  // with nothing read from a record.
  for (auto it = sheets.kept.rbegin(); it != sheets.kept.rend(); ++it) {
    KeptSheet sheet;
    sheet.number = it->number;
    sheet.file = it->name;
    if (std::binary_search(sheets.records.begin(), sheets.records.end(),
                           it->number)) {
      sheet.recorded =
          ReadRecord(Series::kSheets, it->number, sheet, &sheet.damage) &&
          sheet.damage.empty();
    }
    history.sheets.push_back(sheet);
  }
  history.unfit = entries.unfit;
  return FileProblem::kNone;
}

FileProblem ReadStep(int number, HistoryStep& step) {
  step = HistoryStep();
  HistoryEntries entries;
  const FileProblem problem = ListHistory(Files(), entries);
  if (problem != FileProblem::kNone) return problem;
  const std::vector<int>& records = entries.of(Series::kVersions).records;
  // The newest first, where one is gone meanwhile.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    // A number of 0 asks for the newest: with 3, 5, 7 it takes 7, or 5 if 7 has gone meanwhile.
    // Any other number matches only itself, and if that is gone, found stays false with kNone
    // returned.
    if (number != 0 && *it != number) continue;
    if (!ReadVersion(*it, step.version)) continue;
    step.found = true;
    // The next version is the first later one that can still be found: after 3 it is 5, or 7 if 5
    // has gone. After the newest there is none, and step.next stays as it was reset.
    for (auto later = std::upper_bound(records.begin(), records.end(), *it);
         later != records.end(); ++later) {
      Version next;
      if (ReadVersion(*later, next)) {
        step.next = next;
        break;
      }
    }
    break;
  }
  return FileProblem::kNone;
}

bool InsideHistory(const std::string& folder) {
  FileSystem& files = Files();
  std::string path = files.RealFolder(folder);
  // Where no real path can be had, the folder is judged by the name it was given.
  if (path.empty()) path = folder;
  for (;;) {
    if (SameIgnoringCase(files.NameOf(path), kHistoryFolder)) return true;
    const std::string up = files.FolderOf(path);
    // The walk ends where going up changes nothing, or at the working folder of a relative path;
    // without both tests it might not end. The name is compared before this, so the topmost folder
    // is checked too.
    if (up == path || path == ".") return false;
    path = up;
  }
}
