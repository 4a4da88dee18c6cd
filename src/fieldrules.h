// The import's rules for the fields of one line: what each column's text
// becomes in the record, and which texts take a default. W, check and diff
// all ask these, so they hold the same for every sheet.

#ifndef STATIONEDIT_FIELDRULES_H_
#define STATIONEDIT_FIELDRULES_H_

#include <string_view>

#include "sheet.h"
#include "stationrecord.h"

// The fields that the import replaces by a default when their text has no
// meaning, named as its messages name them.
enum class DefaultedField {
  kUserId,
  kBed1,
  kBed2,
  kOnLine,
  kPriority,
  kPrivacy,
  kPagingEnabled
};
inline constexpr int kDefaultedFieldCount = 7;

// The column of the sheet that a defaulted field is read from; its name
// is the column's.
constexpr int ColumnOf(DefaultedField field) {
  constexpr int kFieldColumns[kDefaultedFieldCount] = {
      kUserIdColumn,   kBed1Column,    kBed2Column,  kOnLineColumn,
      kPriorityColumn, kPrivacyColumn, kPagingColumn};
  return kFieldColumns[static_cast<int>(field)];
}

// The console message of a defaulted field: its first literal, the record
// index, its second literal (for UserId then the default itself).
struct FieldMessage {
  std::string_view start, end;
};
const FieldMessage& MessageOf(DefaultedField field);

// Where the import tells what it does, record by record.
class ImportReport {
 public:
  virtual ~ImportReport() = default;
  // Record `index` (from 0) took `replacement` (as the sheet would show it:
  // "8100", "1", "offline") in place of the field's text `typed`.
  virtual void Defaulted(int index, DefaultedField field,
                         std::string_view typed,
                         std::string_view replacement) = 0;
  // Record `index` has been converted, after any Defaulted() of it.
  virtual void RecordDone(int index) = 0;
  // Records `first` to `first + count - 1` have been converted, none with
  // a Defaulted(): RecordDone() of each, unless the report has a quicker
  // way.
  virtual void RecordsDone(int first, int count) {
    for (int index = first; index < first + count; ++index) RecordDone(index);
  }
};

// Tells nothing: for callers that want only the records.
class SilentImportReport : public ImportReport {
 public:
  void Defaulted(int, DefaultedField, std::string_view,
                 std::string_view) override {}
  void RecordDone(int) override {}
};

// The record that line `index` of the sheet becomes: bytes 0 to 3 and 5 to
// 53 from the line, the rest from the default record. Each bad field takes
// its default and is told to `report`, in column order. `*as_typed`, where
// given, tells whether W reads each field from UserId on as typed, whole:
// none is longer than what W keeps of it, holds a NUL byte, is a token
// only up to a NUL, or holds letters other than A to P (where false, there
// may be more to say of the line than its defaults).
StationRecord ImportRecord(const SheetLine& line, int index,
                           ImportReport& report, bool* as_typed = nullptr);

#endif  // STATIONEDIT_FIELDRULES_H_
