// The history's folder: what it holds by series from one listing, made
// for a step that keeps something, swept of what ended runs left, its names
// made durable, and its oldest entries dropped. A STATIONS.history that is
// a symbolic link is never followed, nor written through.

#ifndef STATIONEDIT_STORE_HISTORYFOLDER_H_
#define STATIONEDIT_STORE_HISTORYFOLDER_H_

#include <string>
#include <string_view>
#include <vector>

#include "fileproblem.h"
#include "store/filesystem.h"
#include "store/historynames.h"

// "STATIONS.history/0007.DB".
std::string InHistory(std::string_view name);

struct HistoryEntries {
  struct Kept {
    int number;
    std::string name;
  };
  struct OfSeries {
    std::vector<int> records;  // Ascending.
    std::vector<Kept> kept;    // By number.
  };
  OfSeries series[kSeriesCount];
  std::vector<std::string> unfit;        // Names whose number does not fit.
  std::vector<std::string> temporaries;  // Being made, or left by ended runs.

  OfSeries& of(Series s) { return series[static_cast<int>(s)]; }
  const OfSeries& of(Series s) const { return series[static_cast<int>(s)]; }
};

// Lists the history. A folder that is not there holds nothing (kNone);
// kLink where a symbolic link has its name, kNotAFolder where anything else
// but a folder does, or why it cannot be listed.
FileProblem ListHistory(FileSystem& files, HistoryEntries& entries);

// For a step that keeps something: the folder made where it is not there
// (`*made` tells whether this call made it), then listed, and where
// `locked` (this run holds the working folder's lock, as every run that
// writes here does) swept of temporary files and of versions that never
// got their record. Why not, when it cannot be.
FileProblem OpenHistory(FileSystem& files, bool locked, HistoryEntries& entries,
                        bool* made);

// The number for the next entry of `series`: past every number its names
// carry. 0 when none is left (kLastNumber is taken).
int NextNumber(const HistoryEntries& entries, Series series);

// What a step kept on the disk before it replaces anything: the history's
// names, and the history's own name in the working folder where the step
// made it.
FileProblem SyncHistory(FileSystem& files, bool made);

// Drops the oldest entries of `series` past its bound, each record first,
// so that no entry is ever half there.
void DropOldest(FileSystem& files, const HistoryEntries& entries,
                Series series);

#endif  // STATIONEDIT_STORE_HISTORYFOLDER_H_
