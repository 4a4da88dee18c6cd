// Reading the sheet's fields, and rendering a station as its line.

#include "sheet.h"

#include <cstring>

namespace {

// Room for the stored text of every field: a read may write one NUL past
// the last field's text.
constexpr size_t kTextSize =
    size_t{kRecordCount} * kFieldsPerLine * kMaxFieldLength + 1;

// Takes the line ends that follow the last line read; true if anything
// else follows them.
bool MoreThanLineEnds(SheetStream& stream) {
  if (stream.at_end() || stream.failed()) return false;
  for (int c = stream.Peek(); c != SheetStream::kEnd; c = stream.Peek()) {
    if (c != '\n') return true;
    stream.Take();
  }
  return false;
}

}  // namespace

Sheet ReadSheet(ByteSource& source) {
  SheetStream stream(source);
  stream.SkipPrefix(kByteOrderMark);
  Sheet sheet;
  sheet.lines.reserve(kRecordCount);
  sheet.text = std::make_unique_for_overwrite<char[]>(kTextSize);
  char* text = sheet.text.get();
  for (int number = 0; number < kRecordCount; ++number) {
    SheetLine& line = sheet.lines.emplace_back();
    const size_t start = stream.taken();
    for (int i = 0; i < kFieldsPerLine; ++i) {
      SheetField& field = line.fields[i];
      field.length = ReadField(stream, text,
                               i + 1 < kFieldsPerLine ? kFieldSeparator : '\n');
      field.text = {text, std::min(field.length, kMaxFieldLength)};
      text += field.text.size();
    }
    // The line end is taken by the last read, so a line of its own is
    // never empty of taken characters.
    line.present = stream.taken() > start;
    if (line.present) ++sheet.line_count;
  }
  sheet.more_lines = MoreThanLineEnds(stream);
  sheet.read_error = stream.read_error();
  return sheet;
}

Sheet ReadSheet(std::string_view bytes) {
  StringSource source(bytes);
  return ReadSheet(source);
}

namespace {

// A field's bytes; in a line of the CSV file a line feed is written as CR
// LF, as a text file holds it.
char* PutBytes(char* out, const char* bytes, size_t size, bool crlf) {
  for (size_t i = 0; i < size; ++i) {
    if (crlf && bytes[i] == '\n') *out++ = '\r';
    *out++ = bytes[i];
  }
  return out;
}

char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* PutNumber(char* out, unsigned value) {
  char digits[4];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

char* PutLabel(char* out, const char (&label)[kLabelSize + 1], bool crlf) {
  for (int i = 0; i < kLabelSize; ++i) {
    if (label[i] != ' ') return PutBytes(out, label, kLabelSize, crlf);
  }
  return Put(out, kLabelBlankToken);
}

// The field of `column`.
char* PutField(const StationRecord& r, int column, char* out, bool crlf) {
  switch (column) {
    case kPortColumn:
      return PutNumber(out, r.Port + 1u);
    case kPositionColumn:
      return PutNumber(out, r.PortPosition);
    case kUserIdColumn:
      return PutBytes(out, r.UserId, kUserIdSize, crlf);
    case kLabel1Column:
      return PutLabel(out, r.Label1, crlf);
    case kLabel2Column:
      return PutLabel(out, r.Label2, crlf);
    case kBed1Column:
      return PutBytes(out, r.Bed1, 1, crlf);
    case kBed2Column:
      return PutBytes(out, r.Bed2, 1, crlf);
    case kOnLineColumn:
      return Put(out, TokenOf(kOnLineTokens, r.OnLine));
    case kPriorityColumn:
      return Put(out, TokenOf(kPriorityTokens, r.Priority));
    case kPrivacyColumn:
      return Put(out, TokenOf(kPrivacyTokens, r.Privacy));
    case kPagingColumn:
      return Put(out, TokenOf(kPagingTokens, r.PagingEnabled));
    default:
      for (size_t bit = 0; bit < kLetters.size(); ++bit) {
        if (r.LetterMask & (1u << bit)) *out++ = kLetters[bit];
      }
      return out;
  }
}

}  // namespace

char* RenderLine(const StationRecord& r, char* out) {
  for (int column = 0; column < kFieldsPerLine; ++column) {
    if (column > 0) *out++ = kFieldSeparator;
    out = PutField(r, column, out, true);
  }
  return Put(out, kLineEnd);
}

std::string_view RenderField(const StationRecord& record, int column,
                             char (&out)[kMaxFieldSize]) {
  return std::string_view(out, PutField(record, column, out, false) - out);
}

std::string RenderLine(const StationRecord& record) {
  char line[kMaxLineSize];
  return std::string(line, RenderLine(record, line));
}

std::string Quoted(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "\"";
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (u >= 0x20 && u < 0x7f) {
      text += c;
    } else {
      text += "\\x";
      text += kHex[u >> 4];
      text += kHex[u & 15];
    }
  }
  return text + "\"";
}
