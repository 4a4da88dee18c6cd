// The history of STATIONS.DB: keeping the file a replace takes away, and
// reading the versions back.

#include "history.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <utility>

#include "crc32.h"
#include "process.h"
#include "stationrecord.h"
#include "temporaryname.h"

namespace {

// The first line of every NNNN.txt.
constexpr std::string_view kStepMark = "stationedit history entry";
constexpr std::string_view kSheetPrefix = "sheet-";
// More than any NNNN.txt holds; a longer one is no entry of ours.
constexpr size_t kMaxStepSize = 16 * 1024;

std::string InHistory(std::string_view name) {
  return std::string(kHistoryFolder) + "/" + std::string(name);
}

std::string Numbered(int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", number);
  return digits;
}

// The number that `name` carries before `ending` ("0007" of "0007.DB"), or
// 0 when it is no such name.
int NumberOf(std::string_view name, std::string_view ending) {
  if (name.size() <= ending.size() ||
      name.substr(name.size() - ending.size()) != ending) {
    return 0;
  }
  const std::string_view digits = name.substr(0, name.size() - ending.size());
  if (digits.size() > 9) return 0;
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The number of a kept sheet's name, "sheet-0002-STATIONS.xlsx", or 0.
int SheetNumberOf(std::string_view name) {
  if (name.substr(0, kSheetPrefix.size()) != kSheetPrefix) return 0;
  name.remove_prefix(kSheetPrefix.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos) return 0;
  return NumberOf(name.substr(0, dash + 1), "-");
}

std::string Hex(uint32_t value) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", value);
  return digits;
}

// A value of NNNN.txt on one line: control bytes (a line feed in a sheet's
// name) become '?'.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return line;
}

std::string LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  char text[32] = "?";
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  }
  return text;
}

std::string StepText(const Version& v) {
  return std::string(kStepMark) + "\n" + "step: " + OneLine(v.step) + "\n" +
         "time: " + OneLine(v.time) + "\n" + "user: " + OneLine(v.user) + "\n" +
         "computer: " + OneLine(v.computer) + "\n" +
         "changed: " + std::to_string(v.changed) + "\n" +
         "kept-crc32: " + Hex(v.kept_crc) + "\n" +
         "written-crc32: " + Hex(v.written_crc) + "\n";
}

bool ParseNumber(std::string_view text, int base, uint64_t limit,
                 uint64_t& value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : base;
    if (digit >= base) return false;
    value = value * base + static_cast<uint64_t>(digit);
  }
  return value <= limit;
}

// Reads NNNN.txt into `v`; false when it is no entry as StepText() writes
// it. Lines may end in CR LF (an entry opened and saved in Notepad).
bool ParseStep(std::string_view text, Version& v) {
  std::set<std::string_view> seen;
  bool first = true;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;  // Cut short.
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != kStepMark) return false;
      first = false;
      continue;
    }
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 2);
    uint64_t number = 0;
    if (key == "step") {
      v.step = value;
    } else if (key == "time") {
      v.time = value;
    } else if (key == "user") {
      v.user = value;
    } else if (key == "computer") {
      v.computer = value;
    } else if (key == "changed") {
      if (!ParseNumber(value, 10, kRecordCount, number)) return false;
      v.changed = static_cast<int>(number);
    } else if (key == "kept-crc32" || key == "written-crc32") {
      if (value.size() != 8 || !ParseNumber(value, 16, UINT32_MAX, number)) {
        return false;
      }
      (key == "kept-crc32" ? v.kept_crc : v.written_crc) =
          static_cast<uint32_t>(number);
    } else {
      continue;  // A later version's, passed over.
    }
    seen.insert(key);
  }
  return seen.size() == 7;
}

// What the history folder holds, by kind.
struct Listing {
  std::vector<int> steps;      // NNNN.txt: the versions.
  std::vector<int> databases;  // NNNN.DB, some perhaps unfinished.
  std::vector<std::pair<int, std::string>> sheets;
  std::vector<std::string> temporaries;  // Of runs that were ended.
  bool made = false;  // This run made the folder: a failure removes it.
};

bool ListHistory(Listing& listing) {
  std::vector<std::string> names;
  if (!ListFolder(kHistoryFolder, names)) return false;
  for (const std::string& name : names) {
    if (int number = NumberOf(name, ".txt")) {
      listing.steps.push_back(number);
    } else if (int number = NumberOf(name, ".DB")) {
      listing.databases.push_back(number);
    } else if (int number = SheetNumberOf(name)) {
      listing.sheets.emplace_back(number, name);
    } else if (name.size() > 1 && name[0] == '.') {
      // A temporary name proves which file it was to become.
      const size_t mark = name.find(".stationedit-", 1);
      if (mark != std::string::npos &&
          IsTemporaryName(name, std::string_view(name).substr(1, mark - 1))) {
        listing.temporaries.push_back(name);
      }
    }
  }
  std::sort(listing.steps.begin(), listing.steps.end());
  std::sort(listing.databases.begin(), listing.databases.end());
  std::sort(listing.sheets.begin(), listing.sheets.end());
  return true;
}

// Removes what ended runs left: temporary files, and a kept database whose
// step was never written. Only under the folder's lock, which every run
// that writes here holds: without it, a live run's files could be taken.
void SweepHistory(Listing& listing) {
  for (const std::string& name : listing.temporaries) {
    RemoveFile(InHistory(name));
  }
  listing.temporaries.clear();
  std::erase_if(listing.databases, [&listing](int number) {
    if (std::binary_search(listing.steps.begin(), listing.steps.end(),
                           number)) {
      return false;
    }
    RemoveFile(InHistory(VersionDatabaseName(number)));
    return true;
  });
}

// Prepares the folder and lists it, swept where `locked`; the stop when it
// cannot be made or read.
Status OpenHistory(std::string_view file_name, bool locked, Listing& listing) {
  const FileProblem problem = MakeFolder(kHistoryFolder, &listing.made);
  if (problem != FileProblem::kNone) return CannotKeep(file_name, problem);
  if (!ListHistory(listing)) {
    return CannotKeep(file_name, FileProblem::kNoPermission);
  }
  if (locked) SweepHistory(listing);
  return Status::Done();
}

// Keeps `source` as the file that `name_of` names for the first free number
// from `number` on; the number taken, or 0 with `*why`.
template <typename NameOf>
int KeepNumbered(const std::string& source, int number, NameOf name_of,
                 FileProblem* why) {
  // Another run could take a number only where the folder cannot be locked.
  for (int tries = 0; tries < 100; ++tries, ++number) {
    switch (KeepFile(source, InHistory(name_of(number)), why)) {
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

// Finishes the version that KeepInHistory() began: its step before the
// rename, and the oldest versions dropped after it. An unfinished version
// goes with it.
class HistoryKeeper : public ReplaceKeeper {
 public:
  HistoryKeeper(Version version, FileBytes old_db, Listing listing)
      : version_(std::move(version)),
        old_db_(std::move(old_db)),
        steps_(std::move(listing.steps)),
        made_folder_(listing.made) {}

  ~HistoryKeeper() override {
    if (state_ == kKept) {
      RemoveFile(InHistory(VersionDatabaseName(version_.number)));
      AlsoRemoveOnInterrupt(nullptr);
      // A history this step began goes with it: nothing was changed.
      if (made_folder_) RemoveEmptyFolder(kHistoryFolder);
    }
  }

  bool BeforeRename(std::string_view data) override {
    // A step that changes no byte takes nothing away.
    const std::string_view old_db = old_db_.view();
    if (data == old_db) return true;
    // What only a version that is kept needs.
    version_.time = LocalTimeNow();
    version_.user = UserName();
    version_.computer = ComputerName();
    version_.kept_crc = DatabaseChecksum(old_db);
    version_.changed = ChangedStations(old_db, data);
    version_.written_crc = DatabaseChecksum(data);
    // Called with the interrupts held off: the kept database stays named
    // for removal until the rename has made its version whole.
    if (!WriteNewFile(InHistory(VersionStepName(version_.number)),
                      StepText(version_))) {
      return false;
    }
    state_ = kWritten;
    return true;
  }

  void AfterRename(bool renamed) override {
    if (state_ != kWritten) return;
    if (!renamed) {
      // The step did not happen, so neither did its version; the kept
      // database goes with this object.
      RemoveFile(InHistory(VersionStepName(version_.number)));
      state_ = kKept;
      return;
    }
    state_ = kDone;
    AlsoRemoveOnInterrupt(nullptr);
    steps_.push_back(version_.number);
    std::sort(steps_.begin(), steps_.end());
    // The step goes first, so that a version is never half there.
    for (size_t i = 0; i + kKeptVersions < steps_.size(); ++i) {
      RemoveFile(InHistory(VersionStepName(steps_[i])));
      RemoveFile(InHistory(VersionDatabaseName(steps_[i])));
    }
  }

 private:
  enum State { kKept, kWritten, kDone };
  Version version_;
  FileBytes old_db_;
  std::vector<int> steps_;
  bool made_folder_;
  State state_ = kKept;
};

}  // namespace

uint32_t DatabaseChecksum(std::string_view bytes) {
  return Crc32(0, bytes);
}

std::string VersionDatabaseName(int number) { return Numbered(number) + ".DB"; }

std::string VersionStepName(int number) { return Numbered(number) + ".txt"; }

std::string WithCommas(size_t count) {
  std::string digits = std::to_string(count);
  for (size_t at = digits.size(); at > 3; at -= 3) {
    digits.insert(at - 3, ",");
  }
  return digits;
}

int ChangedStations(std::string_view old_db, std::string_view new_db) {
  int changed = 0;
  for (size_t at = 0; at < kDatabaseSize; at += kRecordSize) {
    const std::string_view a =
        old_db.substr(std::min(at, old_db.size()), kRecordSize);
    const std::string_view b =
        new_db.substr(std::min(at, new_db.size()), kRecordSize);
    changed += a.size() != kRecordSize || a != b;
  }
  return changed;
}

std::string VersionDatabase(const Version& version, std::string& db) {
  const std::string name = VersionDatabaseName(version.number);
  switch (ReadFilePrefix(InHistory(name), db, kDatabaseSize + 1)) {
    case ReadResult::kCannotOpen:
      return name + " is missing";
    case ReadResult::kCannotRead:
      return name + " cannot be read";
    case ReadResult::kRead:
      break;
  }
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

bool ReadVersions(std::vector<Version>& versions) {
  versions.clear();
  Listing listing;
  if (!ListHistory(listing)) return false;
  for (auto it = listing.steps.rbegin(); it != listing.steps.rend(); ++it) {
    Version v;
    v.number = *it;
    const std::string name = VersionStepName(v.number);
    std::string text;
    FileProblem problem = FileProblem::kNone;
    switch (ReadFilePrefix(InHistory(name), text, kMaxStepSize, &problem)) {
      case ReadResult::kCannotOpen:
        // Dropped by a run meanwhile.
        if (problem == FileProblem::kMissing) continue;
        v.damage = name + " cannot be read";
        break;
      case ReadResult::kCannotRead:
        v.damage = name + " cannot be read";
        break;
      case ReadResult::kRead:
        if (text.size() == kMaxStepSize || !ParseStep(text, v)) {
          const int number = v.number;
          v = Version();
          v.number = number;
          v.damage = name + " is not as stationedit wrote it";
        }
        break;
    }
    if (v.damage.empty()) {
      std::string db;
      v.damage = VersionDatabase(v, db);
    }
    versions.push_back(std::move(v));
  }
  return true;
}

Status CannotKeep(std::string_view file_name, FileProblem problem) {
  std::string cause;
  switch (problem) {
    case FileProblem::kNone:
    case FileProblem::kMissing:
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

Status KeepInHistory(FileReplacer& replacer, std::string step,
                     std::string_view data) {
  const std::string old_file = replacer.ReplacedFile();
  FileBytes old_db;
  // Nothing to keep where there is no file yet, or where the step changes
  // no byte of it: the history is not touched.
  switch (ReadFilePrefix(old_file, old_db, kDatabaseSize + 1)) {
    case ReadResult::kCannotOpen:
      return Status::Done();
    case ReadResult::kRead:
      if (old_db.view() == data) return Status::Done();
      break;
    case ReadResult::kCannotRead:
      break;
  }
  Listing listing;
  Status opened = OpenHistory(kDatabaseFile, replacer.Locked(), listing);
  if (!opened.done()) return opened;
  int next = 1;
  if (!listing.steps.empty()) next = listing.steps.back() + 1;
  if (!listing.databases.empty()) {
    next = std::max(next, listing.databases.back() + 1);
  }
  FileProblem problem = FileProblem::kOther;
  int number = 0;
  // An interrupt from here to the step's record removes what was kept.
  CreateAlsoRemovedOnInterrupt([&] {
    number = KeepNumbered(old_file, next, VersionDatabaseName, &problem);
    return number == 0 ? std::string() : InHistory(VersionDatabaseName(number));
  });
  if (number == 0) {
    if (listing.made) RemoveEmptyFolder(kHistoryFolder);
    return CannotKeep(kDatabaseFile, problem);
  }
  // What was kept, read back: the count and the checksum are of it. More
  // than a database is damaged anyway, and never read further.
  Version version;
  version.number = number;
  version.step = std::move(step);
  if (ReadFilePrefix(InHistory(VersionDatabaseName(number)), old_db,
                     kDatabaseSize + 1) != ReadResult::kRead) {
    RemoveFile(InHistory(VersionDatabaseName(number)));
    AlsoRemoveOnInterrupt(nullptr);
    if (listing.made) RemoveEmptyFolder(kHistoryFolder);
    return CannotKeep(kDatabaseFile, FileProblem::kOther);
  }
  replacer.KeepWith(std::make_unique<HistoryKeeper>(
      std::move(version), std::move(old_db), std::move(listing)));
  return Status::Done();
}

Status KeepSheetInHistory(const FileReplacer& replacer,
                          const std::string& sheet_file) {
  Listing listing;
  Status opened = OpenHistory(sheet_file, replacer.Locked(), listing);
  if (!opened.done()) return opened;
  const int next = listing.sheets.empty() ? 1 : listing.sheets.back().first + 1;
  FileProblem problem = FileProblem::kOther;
  const auto name_of = [&sheet_file](int number) {
    return std::string(kSheetPrefix) + Numbered(number) + "-" + sheet_file;
  };
  if (KeepNumbered(replacer.ReplacedFile(), next, name_of, &problem) == 0) {
    if (listing.made) RemoveEmptyFolder(kHistoryFolder);
    return CannotKeep(sheet_file, problem);
  }
  for (size_t i = 0; i + kKeptVersions < listing.sheets.size() + 1; ++i) {
    RemoveFile(InHistory(listing.sheets[i].second));
  }
  return Status::Done();
}
