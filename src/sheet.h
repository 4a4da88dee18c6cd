// The sheet: the stations as text, one line of twelve fields each, whatever
// file they come from or go to. Each sheet file format is a reader and a
// writer of this one model (csvreader/csvwriter for STATIONS.csv,
// readworkbook/writeworkbook for STATIONS.xlsx); the import's rules, the
// duplicate check, check and diff see only the model.

#ifndef STATIONEDIT_SHEET_H_
#define STATIONEDIT_SHEET_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stationrecord.h"

// The columns, counted from 0 as a line's fields are:
//
//   1 Port + 1   2 PortPosition   3 UserId   4 Label1   5 Label2   6 Bed1
//   7 Bed2   8 OnLine   9 Priority   10 Privacy   11 PagingEnabled
//   12 the letters of LetterMask
inline constexpr int kFieldsPerLine = 12;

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

// What each column is: its name (a workbook's header, and what messages
// call the field) and the record bytes its text stands for.
struct ColumnInfo {
  std::string_view name;
  size_t offset, size;
};
inline constexpr ColumnInfo kColumns[] = {
    {"Port", offsetof(StationRecord, Port), 1},
    {"Position", offsetof(StationRecord, PortPosition), 1},
    {"UserId", offsetof(StationRecord, UserId), kUserIdSize},
    {"Label1", offsetof(StationRecord, Label1), kLabelSize},
    {"Label2", offsetof(StationRecord, Label2), kLabelSize},
    {"Bed1", offsetof(StationRecord, Bed1), 1},
    {"Bed2", offsetof(StationRecord, Bed2), 1},
    {"OnLine", offsetof(StationRecord, OnLine), 1},
    {"Priority", offsetof(StationRecord, Priority), 1},
    {"Privacy", offsetof(StationRecord, Privacy), 1},
    {"PagingEnabled", offsetof(StationRecord, PagingEnabled), 1},
    {"Letters", offsetof(StationRecord, LetterMask), 2},
};
static_assert(std::size(kColumns) == kFieldsPerLine);

// The import keeps at most this many characters of a field: the field
// buffer of 50 bytes holds them and a NUL.
inline constexpr int kFieldBufferSize = 50;
inline constexpr size_t kMaxFieldLength = kFieldBufferSize - 1;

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

// The number that columns 1 and 2 show, up to its first NUL, as the export
// writes it: decimal, without sign, space or leading zero; -1 for any other
// text.
int PlaceNumber(std::string_view text);

// Whether columns 1 and 2 of `line` are empty or name station `index`.
bool InOwnPlace(const SheetLine& line, int index);

// What the reader of a file has to say of a field or a line, beside its
// text: a cell that is not text as typed, a field that the file's format
// made other than typed.
struct CellNote {
  // The line, counted from 0; -1 for a place that is no line (a
  // workbook's row that holds no station, the file as a whole).
  int line;
  int column;        // Its column, counted from 0; -1 for the line itself.
  std::string kind;  // Notes of one kind are summed up.
  // What follows the field's name in a message; for a line or a place that
  // is no line, all of it.
  std::string text;
  // Of a place that is no line: the number its file gives it, or 0 for
  // the file as a whole.
  int number = 0;
  // Of a field: where `text` names what W stores of it, after the import's
  // rules, where that differs from the text read ("4529" of "45293" in a
  // UserId), and the words before it; npos where it names nothing stored.
  size_t stored_at = std::string::npos;
  std::string_view stored_words = " and stores ";
  // Whether W refuses the sheet for it: a line it would misread.
  bool refuses = false;
};

// The kind of the note of a file's reader on stations in the file that W
// does not read (another worksheet's): diff tells it as well as check.
inline constexpr std::string_view kUnreadStationsKind = "unread stations";

// How the messages about a sheet name its places, in the words of its
// file: its reader fills them in.
struct PlaceNames {
  std::string_view line = "line";    // One line of stations.
  std::string_view lines = "lines";  // Lines of stations, counted.
  std::string_view place_columns = "columns 1 and 2";
  // What the import's duplicate stop calls a line, and whether it names the
  // file as well.
  std::string_view record = "record";
  bool stop_names_file = false;
  // The cell of `column` (from 0) in the line numbered `number`, "C14",
  // where the file names its cells; where not, a field is named in words.
  std::string (*cell)(int column, int number) = nullptr;
  // Whether the import tells what check warns of, in these words, before
  // it writes, in place of the field messages that count records from 0.
  bool import_tells_warnings = false;
  // The number of the first line where the reader numbered none.
  int first_number = 1;
  // How a technician makes the sheet afresh from STATIONS.DB, with the
  // file's own name after it where `afresh_names_file`.
  std::string_view afresh = "with R";
  bool afresh_names_file = false;
};

struct OtherSheet;

// The first kRecordCount lines of a sheet, which are all that the duplicate
// check and the import look at, whatever the size of its file. The fields'
// texts live in the sheet, so it is not copied.
struct Sheet {
  std::vector<SheetLine> lines;  // Always kRecordCount of them.
  int line_count = 0;            // How many of them the sheet has.
  bool more_lines = false;       // Whether anything but line ends follows.
  bool read_error = false;       // A read failed: the rest is unknown.
  std::unique_ptr<char[]> text;  // Holds every field's text.

  std::string file = kSheetFile;  // The file's name, for messages.
  // The part of the file that the lines are read from, where it holds
  // more than one ("the worksheet \"Stations\"" of a workbook of several
  // sheets); "" for a file that is all one sheet, or was refused.
  std::string source;
  PlaceNames names;
  // The number a person sees of each present line, as its file shows it
  // (a workbook's row); none where line k is simply number k + 1.
  std::vector<int> numbers;
  // Why the file is no sheet of stations at all (another kind of file, or
  // a sheet W would misread as a whole), and what to do; and the number
  // of the line it is seen in, 0 for the file as a whole.
  std::string refusal;
  int refusal_line = 0;
  std::vector<CellNote> notes;
  // Of a workbook: the checksum of the STATIONS.DB it was exported from,
  // as it carries it inside; 0 where it carries none.
  uint32_t carried_base = 0;
  // The file's other parts that hold stations, each read as this one is
  // (a workbook's copies of the worksheet); none for a file of one.
  std::vector<OtherSheet> others;
};

// Another worksheet of a workbook that holds stations, by its name, as read
// (`sheet->refusal` says why where it cannot be).
struct OtherSheet {
  std::string name;
  std::unique_ptr<Sheet> sheet;
};

// The number a person sees of line `line` (from 0) of `sheet`; a line past
// the last numbered one is numbered on from it.
int NumberOf(const Sheet& sheet, int line);

// The number of the place a note is about: its line's, or its own (0 for
// the file as a whole).
int NumberOf(const Sheet& sheet, const CellNote& note);

// The line that names the part of the file read, where the file holds
// more than one: "reading the worksheet "Stations" of STATIONS.xlsx"; ""
// where it holds one.
std::string ReadingLine(const Sheet& sheet);

// What a message calls a field: its column's name ("UserId") where the
// file names no cells; otherwise the column's name and its cell, "UserId
// (C14)", or "cell N14" right of the twelve columns.
std::string FieldName(const Sheet& sheet, int line, int column);

// How a spreadsheet program names column `column` (from 0): "A", "D".
std::string ColumnLetter(int column);

// What a note says: the field's name and its text, or the text of a note on
// a line.
std::string NoteText(const Sheet& sheet, const CellNote& note);

// "export afresh with R", or "export afresh with stationedit export
// STATIONS.xlsx": how the sheet is made again from STATIONS.DB.
std::string ExportAfresh(const Sheet& sheet);

// What STATIONS.csv cannot carry in a label, which a workbook's cell can:
// "a line break", "a carriage return" or "a comma" (the CSV file ends its
// lines and fields at them), or "" for a label it carries as it is.
std::string_view WhatCsvCannotCarry(std::string_view label);

// Whether `label` holds any of them: nearly every label holds none, and
// sixteen bytes a step tell, where the label is looked at (inline: it is
// asked of every label of a sheet).
inline bool HoldsWhatCsvCannotCarry(std::string_view label) {
  typedef unsigned char Bytes16 __attribute__((vector_size(16)));
  size_t i = 0;
  for (; i + 16 <= label.size(); i += 16) {
    Bytes16 bytes;
    std::memcpy(&bytes, label.data() + i, sizeof bytes);
    const Bytes16 hits = (bytes == (Bytes16{} + '\n')) |
                         (bytes == (Bytes16{} + '\r')) |
                         (bytes == (Bytes16{} + ','));
    uint64_t low, high;
    std::memcpy(&low, &hits, 8);
    std::memcpy(&high, reinterpret_cast<const char*>(&hits) + 8, 8);
    if ((low | high) != 0) return true;
  }
  for (; i < label.size(); ++i) {
    if (label[i] == '\n' || label[i] == '\r' || label[i] == ',') return true;
  }
  return false;
}

// The bytes that W stores of field `column` (from UserId on) of the
// record, as text: a UserId or label without the NUL bytes that end it, a
// bed's character, a status's token, the letters.
std::string StoredText(const StationRecord& record, int column);

// The longest field RenderField() writes.
inline constexpr size_t kMaxFieldSize = 32;

// Writes the text of one field of the station (see RenderField()) to `out`,
// which has room for kMaxFieldSize bytes, and returns the end of it.
char* PutField(const StationRecord& record, int column, char* out);

// The text of one field of the station as every sheet shows it: the port
// and position in decimal, the character fields' bytes as they are (a label
// of 16 spaces as kLabelBlankToken), the status tokens and the letters.
// Every byte value of every field has a rendering, so this cannot fail.
std::string_view RenderField(const StationRecord& record, int column,
                             char (&out)[kMaxFieldSize]);

// `bytes` in double quotes, with a quote, a backslash and every byte that is
// not printable ASCII escaped (\", \\, \xHH).
std::string Quoted(std::string_view bytes);

// Where an export hands the stations, one at a time in record order: the
// writer of one sheet file format.
class SheetWriter {
 public:
  virtual ~SheetWriter() = default;
  virtual void Add(const StationRecord& record) = 0;
  // The file's bytes, once every station has been added.
  virtual std::string Finish() = 0;
};

#endif  // STATIONEDIT_SHEET_H_
