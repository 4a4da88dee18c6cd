// The sheet: STATIONS.csv as the import reads it (the fields of its first
// 512 lines) and as the export writes it (a station rendered as its line).

#ifndef STATIONEDIT_SHEET_H_
#define STATIONEDIT_SHEET_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "buffercleaner.h"
#include "bytesource.h"
#include "stationrecord.h"

// The layout of STATIONS.csv: one line per record, in record order, of
// twelve fields separated by ','; no header, no quoting, CR LF line ends.
//
//   1 Port + 1   2 PortPosition   3 UserId   4 Label1   5 Label2   6 Bed1
//   7 Bed2   8 OnLine   9 Priority   10 Privacy   11 PagingEnabled
//   12 the letters of LetterMask
inline constexpr int kFieldsPerLine = 12;

// The columns, counted from 0 as a line's fields are.
enum SheetColumn {
  kPortColumn,
  kPositionColumn,
  kUserIdColumn,
  kLabel1Column,
  kLabel2Column,
  kBed1Column,
  kBed2Column,
  kOnLineColumn,
  kPriorityColumn,
  kPrivacyColumn,
  kPagingColumn,
  kLetterColumn,
};
static_assert(kLetterColumn + 1 == kFieldsPerLine);
inline constexpr char kFieldSeparator = ',';
inline constexpr std::string_view kLineEnd = "\r\n";

// What some spreadsheet programs put before the first field of a sheet they
// save as UTF-8; it belongs to no field.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One field as read: its text (NUL bytes within it included; at most the
// first kMaxFieldLength characters of a longer field) and its length as
// typed.
struct SheetField {
  std::string_view text;
  size_t length = 0;
};

// `text` up to its first NUL byte: what a comparison of the field sees.
inline std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// Whether `text` up to its first NUL byte is `token`.
inline bool MatchesUpToNul(std::string_view text, std::string_view token) {
  return text.substr(0, token.size()) == token &&
         (text.size() == token.size() || text[token.size()] == '\0');
}

// One line's twelve fields; `present` is false for a line past the end of
// the sheet, whose fields are all empty.
struct SheetLine {
  SheetField fields[kFieldsPerLine];
  bool present = false;
};

// The first kRecordCount lines of a sheet, which are all that the duplicate
// check and the import look at, in a few hundred kilobytes whatever the
// sheet's size. The fields' texts live in the sheet, so it is not copied.
//
// A workbook (STATIONS.xlsx) is read into the same lines: its station rows
// in the order of their row numbers, with what its reader has to say.
struct CellNote {
  int line;          // The line of the cell, counted from 0.
  int column;        // Its column, counted from 0.
  std::string kind;  // Notes of one kind are summed up.
  std::string text;  // What follows the field's name in a message.
};

struct Sheet {
  std::vector<SheetLine> lines;  // Always kRecordCount of them.
  int line_count = 0;            // How many of them the sheet has.
  bool more_lines = false;       // Whether anything but line ends follows.
  bool read_error = false;       // A read failed: the rest is unknown.
  std::unique_ptr<char[]> text;  // Holds every field's text.

  std::string file = kSheetFile;  // The file's name, for messages.
  bool workbook = false;          // Read from a workbook, not a CSV file.
  std::vector<int> rows;          // A workbook's row of each present line.
  std::string refusal;  // Why a workbook is no sheet of stations at all.
  std::vector<CellNote> notes;  // A workbook's cells not read as typed.
};

// Reads the first kRecordCount lines of `source` field by field, in one
// pass that stops after the last of them. A byte order mark before the
// first field is passed over.
Sheet ReadSheet(ByteSource& source);

// The same from bytes in memory.
Sheet ReadSheet(std::string_view bytes);

// The longest line RenderLine() writes, its line end included.
inline constexpr size_t kMaxLineSize = 256;

// Writes the station's line of STATIONS.csv to `out`, as the file holds it:
// a line feed inside a field as CR LF, and CR LF at its end. Returns the end
// of what it wrote. Every byte value of every field has a rendering, so this
// cannot fail.
char* RenderLine(const StationRecord& record, char* out);

// The longest field RenderField() writes.
inline constexpr size_t kMaxFieldSize = 32;

// The text of one field of the station's line as RenderLine() writes it,
// but with a line feed as it is: what a cell of the workbook holds.
std::string_view RenderField(const StationRecord& record, int column,
                             char (&out)[kMaxFieldSize]);

// The same as a string, for a look at one line.
std::string RenderLine(const StationRecord& record);

// `bytes` in double quotes, with a quote, a backslash and every byte that is
// not printable ASCII escaped (\", \\, \xHH).
std::string Quoted(std::string_view bytes);

#endif  // STATIONEDIT_SHEET_H_
