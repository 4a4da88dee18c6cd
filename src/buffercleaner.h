// Reading STATIONS.csv back one field at a time into the field buffer.

#ifndef STATIONEDIT_BUFFERCLEANER_H_
#define STATIONEDIT_BUFFERCLEANER_H_

#include <cstddef>
#include <istream>
#include <string_view>
#include <vector>

#include "stationrecord.h"

// The field buffer: a field's first 49 characters and a NUL byte.
inline constexpr int kFieldBufferSize = 50;
inline constexpr int kMaxFieldLength = kFieldBufferSize - 1;

// The sheet as the field reader sees it: text, so a CR directly followed by
// LF reads as the LF alone (a CR anywhere else is an ordinary byte), with
// the two flags of a stream. Once set, neither flag is ever cleared.
class SheetStream {
 public:
  explicit SheetStream(std::istream& in) : in_(*in.rdbuf()) {}

  // The next character, without taking it; kEnd at the end of the input.
  int Peek();
  void Take() {
    lookahead_ = kNone;
    ++taken_;
  }
  // How many characters have been taken so far (a CR LF counts as one).
  size_t taken() const { return taken_; }

  bool at_end() const { return at_end_; }
  bool failed() const { return failed_; }
  void SetAtEnd() { at_end_ = true; }
  void SetFailed() { failed_ = true; }

  static constexpr int kEnd = -1;

 private:
  static constexpr int kNone = -2;
  std::streambuf& in_;
  int lookahead_ = kNone;
  size_t taken_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
};

// Sets all kFieldBufferSize bytes of the buffer to NUL.
void BufferCleaner(char* buffer);

// Reads the next field of `sheet` into `buffer`: the characters up to
// `delimiter` (',' for fields 1 to 11 of a line, '\n' for field 12), which is
// taken and not stored. A read with ',' also stops at a line end, which it
// leaves for the line's last read, so a short line gives empty fields and
// the next line is still the next record. At most kMaxFieldLength characters
// are stored, then a NUL; the rest of a longer field is skipped. Only
// buffer[0..length] is written. On a stream at its end or failed, nothing is
// read: buffer[0] becomes NUL and the stream is failed. A read that meets the
// end of the input at once fails the stream as well. Returns the field's
// length as typed, also where that is more than was stored.
size_t ReadField(SheetStream& sheet, char* buffer, char delimiter);

// One field as the import reads it: the field buffer after BufferCleaner and
// ReadField, and the length of the field as typed.
struct SheetField {
  char text[kFieldBufferSize];
  size_t length;
};

// The field's text as read, NUL bytes within it included; at most the first
// kMaxFieldLength characters of a longer field.
inline std::string_view TextOf(const SheetField& field) {
  return {field.text, field.length < static_cast<size_t>(kMaxFieldLength)
                          ? field.length
                          : static_cast<size_t>(kMaxFieldLength)};
}

// One line's twelve fields; `present` is false for a line past the end of
// the sheet, whose fields are all empty.
struct SheetLine {
  SheetField fields[kFieldsPerLine];
  bool present;
};

// The first kRecordCount lines of a sheet, which are all that the duplicate
// check and the import look at, in a few hundred kilobytes whatever the
// sheet's size.
struct SheetFields {
  std::vector<SheetLine> lines;  // Always kRecordCount of them.
  int line_count = 0;            // How many of them the sheet has.
  bool more_lines = false;       // Whether anything follows line 512.
};

// Reads the first kRecordCount lines of `in` field by field, in one pass
// that stops after the last of them.
SheetFields ReadSheet(std::istream& in);

#endif  // STATIONEDIT_BUFFERCLEANER_H_
