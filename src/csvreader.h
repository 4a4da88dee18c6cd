// The reader of STATIONS.csv (csv.h): its first 512 lines, field by field,
// into the sheet model, with what it has to say of a file that is no CSV
// text, or of fields that the format made other than typed.

#ifndef STATIONEDIT_CSVREADER_H_
#define STATIONEDIT_CSVREADER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "bytesource.h"
#include "csv.h"
#include "sheet.h"

// Reads the first kRecordCount lines of `source` field by field, in one
// pass that stops after the last of them. A byte order mark before the
// first field is passed over. A file of another kind (a workbook, an
// OpenDocument or old Excel file, UTF-16 text, fields separated by ';' or
// tabs, binary bytes, fields in double quotes throughout) or one that starts
// with a header line is refused, saying what it is and what to do
// (`file_name` names the file to save it as). Notes: a field in double
// quotes, which the import keeps; a character in UTF-8; more than 12 fields
// in a line.
Sheet ReadCsv(ByteSource& source, std::string_view file_name = kSheetFile);

// The same from bytes in memory.
Sheet ReadCsv(std::string_view bytes, std::string_view file_name = kSheetFile);

// A file of at most this many bytes is read whole and split in memory.
inline constexpr size_t kWholeSheetSize = 1024 * 1024;

// ReadCsv() one field at a time through ReadField(), in a buffer of
// constant size: for a larger file, and the rules that the split in memory
// is held to.
Sheet ReadCsvByFields(ByteSource& source,
                      std::string_view file_name = kSheetFile);

// The sheet as the field reader sees it: text, so a CR directly followed by
// LF reads as the LF alone (a CR anywhere else is an ordinary byte), with
// the two flags of a stream. Once set, neither flag is ever cleared. A read
// that fails is the end of the input too, and read_error() says so.
class SheetStream {
 public:
  explicit SheetStream(ByteSource& source);

  // The next character, without taking it; kEnd at the end of the input.
  int Peek();
  void Take() {
    lookahead_ = kNone;
    ++taken_;
  }
  // Takes `bytes` if the input starts with them; only before the first read.
  bool SkipPrefix(std::string_view bytes);
  // How many characters have been taken so far (a CR LF counts as one).
  size_t taken() const { return taken_; }

  bool at_end() const { return at_end_; }
  bool failed() const { return failed_; }
  bool read_error() const { return read_error_; }
  void SetAtEnd() { at_end_ = true; }
  void SetFailed() { failed_ = true; }

  static constexpr int kEnd = -1;

 private:
  friend size_t ReadField(SheetStream&, char*, char);
  friend size_t ReadFieldSlowly(SheetStream&, char*, char);
  static constexpr int kNone = -2;
  static constexpr size_t kBufferSize = 65536;
  int NextByte();  // The next byte from the source, or kEnd.
  bool Refill();

  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  int lookahead_ = kNone;
  size_t taken_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
  bool read_error_ = false;
  bool source_done_ = false;
};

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
inline size_t ReadField(SheetStream& sheet, char* buffer, char delimiter);

// ReadField() for any field: across refills of the buffer, a CR on its own,
// a field longer than kMaxFieldLength, the end of the input.
size_t ReadFieldSlowly(SheetStream& sheet, char* buffer, char delimiter);

// The first byte from `p` on that is `delimiter`, a line end or a CR, or
// `end`: sixteen bytes a step, as the compiler's vectors of bytes compare
// them on any processor, then one at a time.
inline const char* RunEnd(const char* p, const char* end, char delimiter) {
  typedef unsigned char Bytes16 __attribute__((vector_size(16)));
  const Bytes16 stop = Bytes16{} + static_cast<unsigned char>(delimiter);
  const Bytes16 lf = Bytes16{} + '\n', cr = Bytes16{} + '\r';
  for (; end - p >= 16; p += 16) {
    Bytes16 bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    const Bytes16 hits = (bytes == stop) | (bytes == lf) | (bytes == cr);
    uint64_t low, high;
    std::memcpy(&low, &hits, 8);
    std::memcpy(&high, reinterpret_cast<const char*>(&hits) + 8, 8);
    // The record layout already holds the host to little-endian: the
    // first byte is the lowest.
    if (low != 0) return p + std::countr_zero(low) / 8;
    if (high != 0) return p + 8 + std::countr_zero(high) / 8;
  }
  while (p != end && *p != delimiter && *p != '\n' && *p != '\r') ++p;
  return p;
}

// Where the whole field and what ends it (the delimiter, a line end or a CR
// LF) are at hand in the stream's buffer and the field is at most
// kMaxFieldLength characters long, as nearly every field of a sheet is,
// ReadField() reads it here, inline; anything else goes to
// ReadFieldSlowly(), which starts the read afresh.
inline size_t ReadField(SheetStream& sheet, char* buffer, char delimiter) {
  if (sheet.lookahead_ == SheetStream::kNone && !sheet.at_end_ &&
      !sheet.failed_) {
    const char* start = sheet.next_;
    const char* end = sheet.end_;
    const char* stop = RunEnd(start, end, delimiter);
    const size_t length = static_cast<size_t>(stop - start);
    // What ends the field, and how many bytes it takes up: 2 for a CR LF.
    const size_t end_size = stop == end                          ? 0
                            : *stop != '\r'                      ? 1
                            : stop + 1 != end && stop[1] == '\n' ? 2
                                                                 : 0;
    if (end_size != 0 && length <= kMaxFieldLength) {
      if (length > 0) std::memcpy(buffer, start, length);
      buffer[length] = '\0';
      const bool taken = delimiter == (end_size == 2 ? '\n' : *stop);
      sheet.next_ = stop + (taken ? end_size : 0);
      sheet.taken_ += length + taken;
      return length;
    }
  }
  return ReadFieldSlowly(sheet, buffer, delimiter);
}

#endif  // STATIONEDIT_CSVREADER_H_
