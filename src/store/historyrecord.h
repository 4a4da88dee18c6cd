// The record of a history entry (NNNN.txt, sheet-NNNN.txt): what the step
// was, when, by whom, what it changed and the checksums of what it kept
// and wrote, as lines "key: value" after a first line that marks it. The
// keys are one table, each with the series whose records hold it.

#ifndef STATIONEDIT_STORE_HISTORYRECORD_H_
#define STATIONEDIT_STORE_HISTORYRECORD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/historynames.h"

struct Record {
  std::string step;  // "import STATIONS.xlsx", "undo", "restore 3".
  std::string time;  // "2025-01-14 10:22:33", local time.
  std::string user;  // Who ran the step, and on which computer.
  std::string computer;
  // A version: the stations the step changed. A sheet: its stations that
  // were never imported, 0 where it was no sheet that W reads.
  int changed = 0;
  uint32_t kept_crc = 0;     // Of the version's NNNN.DB, as it was kept.
  // Of the STATIONS.DB the step wrote (of a base: where the import that
  // recorded it merged, 0 where it wrote the base itself).
  uint32_t written_crc = 0;
  // A base: the sheet file it is of, the checksum of the database it
  // matched (0 where none was taken), and of the base that the workbook
  // carries inside (0 for a CSV sheet).
  std::string sheet;
  uint32_t base_crc = 0, carried_crc = 0;
};

// More than any record holds; a longer file is no record of the history.
inline constexpr size_t kMaxRecordSize = 16 * 1024;

// The record's text, with the keys of its series. Control bytes in a value
// (a line feed in a sheet's name) are written as '?'.
std::string RecordText(Series series, const Record& record);

// Reads a record of `series`; false when the text is no such record as
// RecordText() writes it. Lines may end in CR LF (a record opened and
// saved in Notepad); keys it does not know are passed over.
bool ParseRecord(Series series, std::string_view text, Record& record);

// The time of now, and the user and computer of this run, in `record`.
void StampNow(Record& record);

#endif  // STATIONEDIT_STORE_HISTORYRECORD_H_
