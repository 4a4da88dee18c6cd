// The history's names.

#include "store/historynames.h"

#include <cstdio>
#include <iterator>

#include "crc32.h"
#include "temporaryname.h"

namespace {

constexpr SeriesInfo kSeries[] = {
    {Series::kVersions, "", kKeptVersions},
    {Series::kSheets, "sheet-", kKeptSheets},
    // One entry per sheet file, named after it, never pruned by count.
    {Series::kBases, "base-", 0},
};
static_assert(std::size(kSeries) == kSeriesCount);

constexpr std::string_view kRecordEnd = ".txt";
constexpr std::string_view kDatabaseEnd = ".DB";

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

}  // namespace

const SeriesInfo& InfoOf(Series series) {
  return kSeries[static_cast<int>(series)];
}

std::string Numbered(int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%0*d", kNumberDigits, number);
  return digits;
}

std::string RecordName(Series series, int number) {
  return std::string(InfoOf(series).prefix) + Numbered(number) +
         std::string(kRecordEnd);
}

std::string KeptName(Series series, int number, std::string_view sheet) {
  if (series == Series::kVersions) {
    return Numbered(number) + std::string(kDatabaseEnd);
  }
  return std::string(InfoOf(series).prefix) + Numbered(number) + "-" +
         std::string(sheet);
}

EntryName ParseEntryName(std::string_view name) {
  EntryName entry;
  if (name.size() > 1 && name[0] == '.') {
    // A temporary name proves which file it was to become.
    const size_t mark = name.find(".stationedit-", 1);
    if (mark != std::string_view::npos &&
        IsTemporaryName(name, name.substr(1, mark - 1))) {
      entry.kind = EntryName::kTemporary;
    }
    return entry;
  }
  // The series whose prefix the name has, the longest first.
  const SeriesInfo* info = &kSeries[0];
  for (const SeriesInfo& each : kSeries) {
    if (StartsWith(name, each.prefix) &&
        each.prefix.size() > info->prefix.size()) {
      info = &each;
    }
  }
  entry.series = info->series;
  // A sheet's base is named after its sheet, not numbered: it is none of
  // the numbered entries, and no one's own file either.
  if (info->series == Series::kBases) return entry;
  std::string_view rest = name.substr(info->prefix.size());
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
    ++digits;
  }
  if (digits == 0) return entry;
  const std::string_view end = rest.substr(digits);
  if (end == kRecordEnd) {
    entry.kind = EntryName::kRecord;
  } else if (info->series == Series::kVersions
                 ? end == kDatabaseEnd
                 : end.size() > 1 && end[0] == '-') {
    entry.kind = EntryName::kKept;
  } else {
    return entry;
  }
  int number = 0;
  if (digits == static_cast<size_t>(kNumberDigits)) {
    for (char c : rest.substr(0, digits)) number = number * 10 + (c - '0');
  }
  if (number == 0) {
    entry.kind = EntryName::kUnfit;
  } else {
    entry.number = number;
  }
  return entry;
}

std::string BaseEntryName(const std::string& sheet_file) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x",
                static_cast<unsigned>(Crc32(0, sheet_file)));
  return "base-" + std::string(hex);
}
