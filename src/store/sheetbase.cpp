// The bases of the sheet files.

#include "store/sheetbase.h"

#include <memory>

#include "files.h"
#include "history.h"
#include "stationrecord.h"
#include "store/filesystem.h"
#include "store/historyfolder.h"
#include "store/newfile.h"

namespace {

// What divides a base's record from its bytes.
const std::string kDatabaseLine =
    "database: " + std::to_string(kDatabaseSize) + "\n";

constexpr std::string_view kBasePrefix = "base-";

// The record at the head of a base file's `bytes`, and where its database
// begins; npos where the head is not as RecordSheetBase() writes it.
size_t ParseBaseHead(std::string_view bytes, Record& record) {
  const size_t line = bytes.find("\n" + kDatabaseLine);
  if (line == std::string_view::npos) return std::string_view::npos;
  record = Record();
  if (!ParseRecord(Series::kBases, bytes.substr(0, line + 1), record)) {
    return std::string_view::npos;
  }
  return line + 1 + kDatabaseLine.size();
}

// Reads the base file `name` of the history; false where it is not there
// whole, as RecordSheetBase() writes it.
bool ReadBaseFile(const std::string& name, BaseFile& base) {
  // An entry of the history is never followed where it is a link.
  std::unique_ptr<ByteSource> in =
      Files().OpenForReading(InHistory(name), /*follow_links=*/false, nullptr);
  if (in == nullptr || ReadPrefix(*in, base.read,
                                  kMaxRecordSize + kDatabaseLine.size() +
                                      kDatabaseSize + 1) != ReadResult::kRead) {
    return false;
  }
  const std::string_view bytes = base.read.view();
  const size_t start = ParseBaseHead(bytes, base.record);
  if (start == std::string_view::npos ||
      bytes.size() - start != kDatabaseSize) {
    return false;
  }
  base.db = bytes.substr(start, kDatabaseSize);
  return true;
}

// Whether the base recorded for `sheet_file` is `db`, from a record of the
// checksums of `record`. Read a piece at a time and compared as it comes,
// never held whole: the look that a W of a sheet that changed nothing makes
// costs no more than the reading of its pieces.
bool RecordedBaseIs(const std::string& sheet_file, std::string_view db,
                    const Record& record) {
  std::unique_ptr<ByteSource> in = Files().OpenForReading(
      InHistory(BaseEntryName(sheet_file)), /*follow_links=*/false, nullptr);
  if (in == nullptr) return false;
  // The record and the line that ends it lie in the first piece.
  char piece[kMaxRecordSize];
  size_t filled = 0;
  while (filled < sizeof piece) {
    const long n = in->Read(piece + filled, sizeof piece - filled);
    if (n < 0) return false;
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  const std::string_view first(piece, filled);
  Record old;
  const size_t start = ParseBaseHead(first, old);
  if (start == std::string_view::npos || old.sheet != sheet_file ||
      old.base_crc != record.base_crc ||
      old.carried_crc != record.carried_crc) {
    return false;
  }
  std::string_view rest = first.substr(start);
  size_t compared = 0;
  for (;;) {
    if (rest.size() > db.size() - compared ||
        rest != db.substr(compared, rest.size())) {
      return false;
    }
    compared += rest.size();
    const long n = in->Read(piece, sizeof piece);
    if (n < 0) return false;
    if (n == 0) return compared == db.size();
    rest = std::string_view(piece, static_cast<size_t>(n));
  }
}

}  // namespace

void RecordSheetBase(const std::string& sheet_file, std::string step,
                     std::string_view base, Record record, bool look_first) {
  if (look_first && RecordedBaseIs(sheet_file, base, record)) return;
  FileSystem& files = Files();
  HistoryEntries entries;
  bool made = false;
  if (OpenHistory(files, /*locked=*/true, entries, &made) !=
      FileProblem::kNone) {
    return;
  }
  record.step = std::move(step);
  record.sheet = sheet_file;
  StampNow(record);
  WriteFileOver(files, InHistory(BaseEntryName(sheet_file)),
                RecordText(Series::kBases, record) + kDatabaseLine, base);
}

void CopySheetBase(const std::string& sheet_file, const std::string& kept) {
  BaseFile base;
  if (!ReadSheetBase(sheet_file, base)) return;
  base.record.sheet = kept;
  WriteFileOver(Files(), InHistory(BaseEntryName(kept)),
                RecordText(Series::kBases, base.record) + kDatabaseLine,
                base.db);
}

bool ReadSheetBase(const std::string& sheet_file, BaseFile& base) {
  return ReadBaseFile(BaseEntryName(sheet_file), base) &&
         base.record.sheet == sheet_file;
}

bool FindKeptDatabase(uint32_t crc, std::string& db, Record& what) {
  std::vector<std::string> names;
  if (Files().List(kHistoryFolder, names) == FileProblem::kNone) {
    for (const std::string& name : names) {
      if (name.rfind(kBasePrefix, 0) != 0) continue;
      BaseFile base;
      if (ReadBaseFile(name, base) && base.record.base_crc == crc &&
          DatabaseChecksum(base.db) == crc) {
        db.assign(base.db);
        what = std::move(base.record);
        return true;
      }
    }
  }
  HistoryList history;
  if (ReadHistory(history) != FileProblem::kNone) return false;
  for (const Version& version : history.versions) {
    if (version.kept_crc != crc || !version.damage.empty()) continue;
    if (VersionDatabase(version, db).empty()) {
      what = version;
      return true;
    }
  }
  return false;
}
