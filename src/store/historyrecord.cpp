// The history's records, written and read from one table of keys.

#include "store/historyrecord.h"

#include <cstdio>
#include <ctime>
#include <iterator>

#include "process.h"
#include "stationrecord.h"

namespace {

// The first line of every record.
constexpr std::string_view kMark = "stationedit history entry";

// In each row of the table one of the three member pointers is set. The code tests text, then
// count, and otherwise uses crc, so a row with none set would go through a null member pointer.
struct Key {
  std::string_view name;
  // The one member of Record that the key's value is.
  std::string Record::*text = nullptr;
  int Record::*count = nullptr;
  uint32_t Record::*crc = nullptr;
  bool versions = true;  // Which series hold it.
  bool sheets = true;
  bool bases = true;
};

// The order of the rows is the order of the lines RecordText() writes; ParseRecord() takes them in
// any order. A row added for a series makes that series' existing records unreadable, since each
// key a series holds must be present.
constexpr Key kKeys[] = {
    {.name = "step", .text = &Record::step},
    {.name = "time", .text = &Record::time},
    {.name = "user", .text = &Record::user},
    {.name = "computer", .text = &Record::computer},
    {.name = "changed", .count = &Record::changed, .bases = false},
    {.name = "kept-crc32",
     .crc = &Record::kept_crc,
     .sheets = false,
     .bases = false},
    {.name = "written-crc32", .crc = &Record::written_crc, .sheets = false},
    {.name = "sheet",
     .text = &Record::sheet,
     .versions = false,
     .sheets = false},
    {.name = "base-crc32",
     .crc = &Record::base_crc,
     .versions = false,
     .sheets = false},
    {.name = "carried-crc32",
     .crc = &Record::carried_crc,
     .versions = false,
     .sheets = false},
};

bool Holds(Series series, const Key& key) {
  switch (series) {
    case Series::kVersions:
      return key.versions;
    case Series::kSheets:
      return key.sheets;
    case Series::kBases:
      break;
  }
  return key.bases;
}

std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    // Without the cast, bytes from 0x80 up (UTF-8 letters) would be negative where char is signed,
    // and would be replaced too.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return line;
}

std::string Hex(uint32_t value) {
  // Eight digits and the ending null.
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", value);
  return digits;
}

bool ParseNumber(std::string_view text, int base, uint64_t limit,
                 uint64_t& value) {
  // Ten digits stay below 2^40 even in base 16, so the sum cannot overflow 64 bits before it is
  // compared with the limit.
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    // A character that is no digit gets the value of the base itself, which the next test refuses.
    // Upper case hex is refused as well.
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : base;
    if (digit >= base) return false;
    value = value * base + static_cast<uint64_t>(digit);
  }
  return value <= limit;
}

// Sets the key's member of `record` from `value`; false when it is no
// value of that key.
bool Take(const Key& key, std::string_view value, Record& record) {
  uint64_t number = 0;
  if (key.text != nullptr) {
    record.*key.text = value;
  } else if (key.count != nullptr) {
    if (!ParseNumber(value, 10, kRecordCount, number)) return false;
    record.*key.count = static_cast<int>(number);
  } else {
    // Just the form Hex() writes: "0000001f" gives 31, "1f" is refused.
    if (value.size() != 8 || !ParseNumber(value, 16, UINT32_MAX, number)) {
      return false;
    }
    record.*key.crc = static_cast<uint32_t>(number);
  }
  return true;
}

}  // namespace

std::string RecordText(Series series, const Record& record) {
  std::string text = std::string(kMark) + "\n";
  for (const Key& key : kKeys) {
    if (!Holds(series, key)) continue;
    const std::string value = key.text != nullptr ? OneLine(record.*key.text)
                              : key.count != nullptr
                                  ? std::to_string(record.*key.count)
                                  : Hex(record.*key.crc);
    text += std::string(key.name) + ": " + value + "\n";
  }
  return text;
}

// Fields are set as their lines are read and `record` is not cleared first, so after false it may
// be partly filled. Where a key comes twice, the last value stands.
bool ParseRecord(Series series, std::string_view text, Record& record) {
  bool seen[std::size(kKeys)] = {};
  bool first = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;  // Cut short.
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != kMark) return false;
      first = false;
      continue;
    }
    // The first ": " divides, so a value may hold another: "step: import a: b.csv" gives "import
    // a: b.csv".
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos) continue;
    for (size_t k = 0; k < std::size(kKeys); ++k) {
      // A key of another series counts as unknown here.
      if (kKeys[k].name != line.substr(0, colon) || !Holds(series, kKeys[k])) {
        continue;
      }
      if (!Take(kKeys[k], line.substr(colon + 2), record)) return false;
      seen[k] = true;
    }
  }
  // A missing key fails the record, and so does an empty text.
  for (size_t k = 0; k < std::size(kKeys); ++k) {
    if (Holds(series, kKeys[k]) && !seen[k]) return false;
  }
  return !first;
}

void StampNow(Record& record) {
  const std::time_t now = std::time(nullptr);
  // Stays "?" where the local time cannot be had.
  char text[32] = "?";
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  }
  record.time = text;
  record.user = UserName();
  record.computer = ComputerName();
}
