// The names in STATIONS.history: what each entry of the folder is called,
// and which entry a name is. Every entry belongs to a series, numbered on
// its own from 1 with a number never given twice, and kept to a bound of
// its own; each numbered entry is a record (what the step was) and the
// file it kept:
//   versions  0007.txt        0007.DB (the STATIONS.DB that step 7 replaced)
//   sheets    sheet-0004.txt  sheet-0004-NAME (a sheet an export replaced)
// and, not numbered, one entry per sheet file that an export wrote or an
// import read (store/sheetbase.h):
//   bases     base-HHHHHHHH (its record, then the database it matched, in
//             one file; HHHHHHHH is the CRC-32 of the sheet file's name)
// A new kind of entry is a new series: a row of kSeries, its keys in the
// record's table (historyrecord.cpp), and the name of its kept file.

#ifndef STATIONEDIT_STORE_HISTORYNAMES_H_
#define STATIONEDIT_STORE_HISTORYNAMES_H_

#include <string>
#include <string_view>

inline constexpr char kHistoryFolder[] = "STATIONS.history";

// How many entries of each series stay; the oldest go.
inline constexpr int kKeptVersions = 50;
inline constexpr int kKeptSheets = 50;

// Numbers have exactly this many digits: a name of more or fewer is no
// entry of the history (an entry damaged, never a step).
inline constexpr int kNumberDigits = 4;
inline constexpr int kLastNumber = 9999;

enum class Series { kVersions, kSheets, kBases };
inline constexpr int kSeriesCount = 3;

struct SeriesInfo {
  Series series;
  std::string_view prefix;  // Of every name of the series.
  int kept;                 // How many stay; the oldest go.
};

const SeriesInfo& InfoOf(Series series);

// "0007".
std::string Numbered(int number);

// The record of entry `number`: "0007.txt", "sheet-0007.txt".
std::string RecordName(Series series, int number);

// The file that entry `number` keeps: "0007.DB"; for a sheet, its file
// name `sheet` after the number ("sheet-0007-STATIONS.xlsx").
std::string KeptName(Series series, int number, std::string_view sheet = {});

// What a name in the history's folder is.
struct EntryName {
  enum Kind {
    kOther,      // Nothing of the history's (a person's own file).
    kRecord,     // A record of `series`, number `number`.
    kKept,       // The file that entry `number` of `series` keeps.
    kTemporary,  // A file being made, or left by a run that was ended.
    kUnfit,      // Named as an entry, but its number does not fit.
  };
  Kind kind = kOther;
  Series series = Series::kVersions;
  int number = 0;
};

EntryName ParseEntryName(std::string_view name);

// "base-1a2b3c4d": the base of the sheet file `sheet_file`, as named to the
// command (its path).
std::string BaseEntryName(const std::string& sheet_file);

#endif  // STATIONEDIT_STORE_HISTORYNAMES_H_
