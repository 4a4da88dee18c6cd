// Keeping in the history what a step replaces: the old STATIONS.DB as a
// version, whose record reaches the disk before the rename, and a sheet
// with edits never imported.

#include <memory>
#include <utility>

#include "history.h"
#include "process.h"
#include "stationrecord.h"
#include "store/historyfolder.h"
#include "store/newfile.h"

namespace {

// The stop of a history whose every number has been given.
Status NoNumberLeft(std::string_view file_name) {
  return Status::Stop(
      {"ERROR could not keep the previous " + std::string(file_name) +
           " file in " + kHistoryFolder + "!",
       std::string(kHistoryFolder) + " has given every number up to " +
           std::to_string(kLastNumber) +
           ": move it away (it may be kept elsewhere), then try again.",
       std::string(kExitingLine)});
}

// Keeps `source` as the file that `name_of` names for the first free number
// from `number` on; the number taken, or 0 with `*why`.
template <typename NameOf>
int KeepNumbered(FileSystem& files, const std::string& source, int number,
                 NameOf name_of, FileProblem* why) {
  // Another run could take a number only where the folder cannot be locked.
  for (int tries = 0; tries < 100 && number <= kLastNumber; ++tries, ++number) {
    switch (KeepFile(files, source, InHistory(name_of(number)), why)) {
      case KeepResult::kLinked:
      case KeepResult::kCopied:
        return number;
      case KeepResult::kTaken:
        continue;
      case KeepResult::kFailed:
        return 0;
    }
  }
  *why = FileProblem::kOther;
  return 0;
}

// Finishes the version that KeepInHistory() began: its record made before
// the new database is synced, the history's folder synced after it (one
// sync of the file system then takes both), both before the rename; the
// oldest versions dropped after it. An unfinished version goes with it.
class HistoryKeeper : public ReplaceKeeper {
 public:
  HistoryKeeper(FileSystem& files, Version version, HistoryEntries entries,
                bool made_folder)
      : files_(files),
        version_(std::move(version)),
        entries_(std::move(entries)),
        made_folder_(made_folder) {}

  ~HistoryKeeper() override {
    if (state_ != kKept) return;
    files_.Remove(InHistory(VersionDatabaseName(version_.number)));
    AlsoRemoveOnInterrupt(nullptr);
    // A history this step began goes with it: nothing was changed.
    if (made_folder_) files_.RemoveFolder(kHistoryFolder);
  }

  // Called with the interrupts held off: the kept database stays named
  // for removal until the rename has made its version whole.
  Status BeforeSync(std::string_view) override {
    StampNow(version_);
    const std::string record = InHistory(VersionStepName(version_.number));
    const FileProblem problem =
        WriteNewFile(files_, record, RecordText(Series::kVersions, version_));
    if (problem != FileProblem::kNone) {
      return CannotKeep(kDatabaseFile, problem);
    }
    state_ = kWritten;
    return Status::Done();
  }

  Status BeforeRename() override {
    const FileProblem problem = SyncHistory(files_, made_folder_);
    if (problem != FileProblem::kNone) {
      return CannotKeep(kDatabaseFile, problem);
    }
    return Status::Done();
  }

  void AfterRename(bool renamed) override {
    if (state_ != kWritten) return;
    if (!renamed) {
      // The step did not happen, so neither did its version; the kept
      // database goes with this object.
      files_.Remove(InHistory(VersionStepName(version_.number)));
      state_ = kKept;
      return;
    }
    state_ = kDone;
    AlsoRemoveOnInterrupt(nullptr);
    HistoryEntries::OfSeries& versions = entries_.of(Series::kVersions);
    versions.records.push_back(version_.number);
    versions.kept.push_back(
        {version_.number, VersionDatabaseName(version_.number)});
    DropOldest(files_, entries_, Series::kVersions);
  }

 private:
  enum State { kKept, kWritten, kDone };
  FileSystem& files_;
  Version version_;
  HistoryEntries entries_;
  bool made_folder_;
  State state_ = kKept;
};

}  // namespace

Status CannotKeep(std::string_view file_name, FileProblem problem) {
  std::string cause;
  switch (problem) {
    case FileProblem::kNone:
    case FileProblem::kMissing:
    case FileProblem::kExists:
    case FileProblem::kOther:
      cause = "Nothing was changed. Make sure that " +
              std::string(kHistoryFolder) + " can be written, then try again.";
      break;
    default:
      cause = CauseLine(kHistoryFolder, problem, true);
  }
  return Status::Stop({"ERROR could not keep the previous " +
                           std::string(file_name) + " file in " +
                           kHistoryFolder + "!",
                       cause, std::string(kExitingLine)});
}

Status ReadReplacedDatabase(const FileReplacer& replacer,
                            std::optional<FileBytes>& old) {
  old.emplace();
  FileProblem problem = FileProblem::kNone;
  switch (ReadFilePrefix(replacer.ReplacedFile(), *old, kDatabaseSize + 1,
                         &problem)) {
    case ReadResult::kRead:
      return Status::Done();
    case ReadResult::kCannotOpen:
      old.reset();
      if (problem == FileProblem::kMissing) return Status::Done();
      return CannotOpen(kDatabaseFile, problem);
    case ReadResult::kCannotRead:
      break;
  }
  old.reset();
  return CouldNotRead(kDatabaseFile);
}

Status KeepInHistory(FileReplacer& replacer, std::string step,
                     std::optional<std::string_view> old_db,
                     std::string_view data, std::optional<uint32_t>* data_crc) {
  // Nothing to keep where there is no file yet, or where the step changes
  // no byte of it: the history is not touched.
  if (!old_db.has_value() || *old_db == data) return Status::Done();
  FileSystem& files = Files();
  HistoryEntries entries;
  bool made = false;
  FileProblem problem = OpenHistory(files, replacer.Locked(), entries, &made);
  if (problem != FileProblem::kNone) return CannotKeep(kDatabaseFile, problem);
  const int next = NextNumber(entries, Series::kVersions);
  if (next == 0) return NoNumberLeft(kDatabaseFile);
  int number = 0;
  // An interrupt from here to the step's record removes what was kept.
  CreateAlsoRemovedOnInterrupt([&] {
    number = KeepNumbered(files, replacer.ReplacedFile(), next,
                          VersionDatabaseName, &problem);
    return number == 0 ? std::string() : InHistory(VersionDatabaseName(number));
  });
  if (number == 0) {
    if (made) files.RemoveFolder(kHistoryFolder);
    return CannotKeep(kDatabaseFile, problem);
  }
  Version version;
  version.number = number;
  version.step = std::move(step);
  version.changed = ChangedStations(*old_db, data);
  version.kept_crc = DatabaseChecksum(*old_db);
  version.written_crc = DatabaseChecksum(data);
  if (data_crc != nullptr) *data_crc = version.written_crc;
  replacer.KeepWith(std::make_unique<HistoryKeeper>(files, std::move(version),
                                                    std::move(entries), made));
  return Status::Done();
}

Status KeepSheetInHistory(const FileReplacer& replacer,
                          const std::string& sheet_file, int unimported,
                          std::string* kept) {
  FileSystem& files = Files();
  HistoryEntries entries;
  bool made = false;
  FileProblem problem = OpenHistory(files, replacer.Locked(), entries, &made);
  if (problem != FileProblem::kNone) return CannotKeep(sheet_file, problem);
  const int next = NextNumber(entries, Series::kSheets);
  if (next == 0) return NoNumberLeft(sheet_file);
  const std::string name = files.NameOf(sheet_file);
  const auto name_of = [&name](int number) {
    return KeptName(Series::kSheets, number, name);
  };
  const int number =
      KeepNumbered(files, replacer.ReplacedFile(), next, name_of, &problem);
  if (number == 0) {
    if (made) files.RemoveFolder(kHistoryFolder);
    return CannotKeep(sheet_file, problem);
  }
  Record record;
  record.step = "export " + sheet_file;
  record.changed = unimported;
  StampNow(record);
  const std::string record_file =
      InHistory(RecordName(Series::kSheets, number));
  // An interrupt comes before the record is begun or after it is whole.
  HoldingInterrupts([&] {
    problem =
        WriteNewFile(files, record_file, RecordText(Series::kSheets, record));
    if (problem == FileProblem::kNone) problem = SyncHistory(files, made);
    return problem == FileProblem::kNone;
  });
  if (problem != FileProblem::kNone) {
    files.Remove(record_file);
    files.Remove(InHistory(name_of(number)));
    if (made) files.RemoveFolder(kHistoryFolder);
    return CannotKeep(sheet_file, problem);
  }
  HistoryEntries::OfSeries& sheets = entries.of(Series::kSheets);
  sheets.records.push_back(number);
  sheets.kept.push_back({number, name_of(number)});
  DropOldest(files, entries, Series::kSheets);
  *kept = InHistory(name_of(number));
  return Status::Done();
}
