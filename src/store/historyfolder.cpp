// Listing, making, sweeping, syncing and pruning the history's folder.

#include "store/historyfolder.h"

#include <algorithm>

namespace {

// Every number that `series` has given, ascending, once each.
std::vector<int> NumbersOf(const HistoryEntries::OfSeries& series) {
  // A number may stand in a record, in a kept file or in both, so both lists are merged: records
  // 1, 2 and kept 2, 3 give 1, 2, 3.
  std::vector<int> numbers = series.records;
  for (const HistoryEntries::Kept& kept : series.kept) {
    numbers.push_back(kept.number);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace

std::string InHistory(std::string_view name) {
  return std::string(kHistoryFolder) + "/" + std::string(name);
}

FileProblem ListHistory(FileSystem& files, HistoryEntries& entries) {
  // Emptied first, so that every early return leaves an empty listing and nothing from an earlier
  // call.
  entries = HistoryEntries();
  const FileStat there = files.Stat(kHistoryFolder);
  if (there.problem != FileProblem::kNone) return there.problem;
  switch (there.kind) {
    case FileStat::kMissing:
      return FileProblem::kNone;
    case FileStat::kLink:
      return FileProblem::kLink;
    case FileStat::kFile:
    case FileStat::kOther:
      return FileProblem::kNotAFolder;
    case FileStat::kFolder:
      break;
  }
  std::vector<std::string> names;
  const FileProblem problem = files.List(kHistoryFolder, names);
  if (problem != FileProblem::kNone) return problem;
  for (std::string& name : names) {
    const EntryName entry = ParseEntryName(name);
    // Taken before the kind is known: ParseEntryName() gives a name with no prefix the series
    // kVersions, so the index is in range even for a person's own file.
    HistoryEntries::OfSeries& series = entries.of(entry.series);
    switch (entry.kind) {
      case EntryName::kRecord:
        series.records.push_back(entry.number);
        break;
      case EntryName::kKept:
        series.kept.push_back({entry.number, std::move(name)});
        break;
      case EntryName::kTemporary:
        entries.temporaries.push_back(std::move(name));
        break;
      case EntryName::kUnfit:
        entries.unfit.push_back(std::move(name));
        break;
      // The bases come here too, since ParseEntryName() leaves them kOther.
      case EntryName::kOther:
        break;
    }
  }
  // A folder listing promises no order, while the binary searches and the newest-first walks over
  // the records need an ascending one.
  for (HistoryEntries::OfSeries& series : entries.series) {
    std::sort(series.records.begin(), series.records.end());
    std::sort(series.kept.begin(), series.kept.end(),
              [](const HistoryEntries::Kept& a, const HistoryEntries::Kept& b) {
                return a.number < b.number;
              });
  }
  std::sort(entries.unfit.begin(), entries.unfit.end());
  return FileProblem::kNone;
}

FileProblem OpenHistory(FileSystem& files, bool locked, HistoryEntries& entries,
                        bool* made) {
  *made = false;
  FileProblem problem = files.MakeFolder(kHistoryFolder);
  // An existing name is no failure yet: it may be a link or a plain file, which ListHistory()
  // tells apart.
  if (problem == FileProblem::kNone) {
    *made = true;
  } else if (problem != FileProblem::kExists) {
    return problem;
  }
  problem = ListHistory(files, entries);
  if (problem != FileProblem::kNone || !locked) return problem;
  // Only under the working folder's lock, which every run that writes here
  // holds: without it, a live run's files could be taken.
  for (const std::string& name : entries.temporaries) {
    files.RemoveIfStale(InHistory(name));
  }
  entries.temporaries.clear();
  HistoryEntries::OfSeries& versions = entries.of(Series::kVersions);
  // KeepInHistory() puts the database in place before its record is written, so a run ended in
  // between leaves 0007.DB without 0007.txt. Dropping it from the listing too lets NextNumber()
  // give 7 again.
  std::erase_if(versions.kept, [&](const HistoryEntries::Kept& kept) {
    if (std::binary_search(versions.records.begin(), versions.records.end(),
                           kept.number)) {
      return false;
    }
    files.Remove(InHistory(kept.name));
    return true;
  });
  return FileProblem::kNone;
}

int NextNumber(const HistoryEntries& entries, Series series) {
  const std::vector<int> numbers = NumbersOf(entries.of(series));
  // Gaps are not filled: 1, 2, 5 gives 6. After 9999 the sum is 10000, which does not fit four
  // digits, so the answer is 0.
  const int next = numbers.empty() ? 1 : numbers.back() + 1;
  return next <= kLastNumber ? next : 0;
}

FileProblem SyncHistory(FileSystem& files, bool made) {
  const FileProblem problem = files.SyncFolder(kHistoryFolder);
  if (problem != FileProblem::kNone || !made) return problem;
  return files.SyncFolder(".");
}

void DropOldest(FileSystem& files, const HistoryEntries& entries,
                Series series) {
  const HistoryEntries::OfSeries& of = entries.of(series);
  const std::vector<int> numbers = NumbersOf(of);
  const size_t bound = static_cast<size_t>(InfoOf(series).kept);
  // Written as a sum because the sizes are unsigned: with 3 numbers and a bound of 50, a
  // subtraction would wrap. With 52 numbers, the first two go.
  for (size_t i = 0; i + bound < numbers.size(); ++i) {
    if (std::binary_search(of.records.begin(), of.records.end(), numbers[i])) {
      files.Remove(InHistory(RecordName(series, numbers[i])));
    }
    // No stop at the first match: two sheets with different names can carry the same number.
    for (const HistoryEntries::Kept& kept : of.kept) {
      if (kept.number != numbers[i]) continue;
      files.Remove(InHistory(kept.name));
      // A kept sheet goes with its base.
      if (series == Series::kSheets) {
        // The base is named after the CRC of the kept sheet's path inside the history, so that
        // path, not the bare name, is passed.
        files.Remove(InHistory(BaseEntryName(InHistory(kept.name))));
      }
    }
  }
}
