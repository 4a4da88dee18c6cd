// The field buffer's clearing routine and the field reader.

#include "buffercleaner.h"

#include <algorithm>
#include <cstring>

int SheetStream::Peek() {
  if (lookahead_ != kNone) return lookahead_;
  int c = in_.sbumpc();
  if (c == std::char_traits<char>::eof()) {
    c = kEnd;
  } else if (c == '\r' && in_.sgetc() == '\n') {
    in_.sbumpc();
    c = '\n';
  }
  lookahead_ = c;
  return c;
}

void BufferCleaner(char* buffer) { std::memset(buffer, 0, kFieldBufferSize); }

namespace {

bool EndsField(int c, char delimiter) {
  return c == delimiter || c == '\n' || c == SheetStream::kEnd;
}

}  // namespace

size_t ReadField(SheetStream& sheet, char* buffer, char delimiter) {
  if (sheet.at_end() || sheet.failed()) {
    buffer[0] = '\0';
    sheet.SetFailed();
    return 0;
  }
  size_t length = 0;
  int c = sheet.Peek();
  while (!EndsField(c, delimiter)) {
    if (length < static_cast<size_t>(kMaxFieldLength)) {
      buffer[length] = static_cast<char>(c);
    }
    ++length;
    sheet.Take();
    c = sheet.Peek();
  }
  buffer[std::min<size_t>(length, kMaxFieldLength)] = '\0';
  if (c == SheetStream::kEnd) {
    sheet.SetAtEnd();
    if (length == 0) sheet.SetFailed();  // Nothing at all was left to read.
  } else if (c == delimiter) {
    sheet.Take();
  }
  // A line end met by a ',' read stays for the line's last read.
  return length;
}

SheetFields ReadSheet(std::istream& in) {
  SheetStream stream(in);
  SheetFields sheet;
  sheet.lines.resize(kRecordCount);
  for (SheetLine& line : sheet.lines) {
    const size_t start = stream.taken();
    for (int i = 0; i < kFieldsPerLine; ++i) {
      SheetField& field = line.fields[i];
      BufferCleaner(field.text);
      field.length = ReadField(stream, field.text,
                               i + 1 < kFieldsPerLine ? kFieldSeparator : '\n');
    }
    // The line end is taken by the last read, so a line of its own is
    // never empty of taken characters.
    line.present = stream.taken() > start;
    if (line.present) ++sheet.line_count;
  }
  sheet.more_lines = !stream.at_end() && !stream.failed() &&
                     stream.Peek() != SheetStream::kEnd;
  return sheet;
}
