// The field buffer's clearing routine and the field reader.

#include "buffercleaner.h"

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

void ReadField(SheetStream& sheet, char* buffer, char delimiter) {
  if (sheet.at_end() || sheet.failed()) {
    buffer[0] = '\0';
    sheet.SetFailed();
    return;
  }
  int length = 0;
  int c = sheet.Peek();
  while (!EndsField(c, delimiter)) {
    if (length < kMaxFieldLength) buffer[length++] = static_cast<char>(c);
    sheet.Take();
    c = sheet.Peek();
  }
  buffer[length] = '\0';
  if (c == SheetStream::kEnd) {
    sheet.SetAtEnd();
    if (length == 0) sheet.SetFailed();  // Nothing at all was left to read.
  } else if (c == delimiter) {
    sheet.Take();
  }
  // A line end met by a ',' read stays for the line's last read.
}
