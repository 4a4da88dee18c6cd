// Reading STATIONS.csv: the field reader, the lines, and the notes of the
// file as a whole.

#include "csvreader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "filekind.h"

SheetStream::SheetStream(ByteSource& source)
    : source_(source),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

bool SheetStream::Refill() {
  if (source_done_) return false;
  const long n = source_.Read(buffer_.get(), kBufferSize);
  if (n <= 0) {
    source_done_ = true;
    read_error_ = n < 0;
    return false;
  }
  next_ = buffer_.get();
  end_ = next_ + n;
  return true;
}

int SheetStream::NextByte() {
  if (next_ == end_ && !Refill()) return kEnd;
  return static_cast<unsigned char>(*next_++);
}

int SheetStream::Peek() {
  if (lookahead_ != kNone) return lookahead_;
  int c = NextByte();
  if (c == '\r') {
    if (next_ == end_) Refill();
    if (next_ != end_ && *next_ == '\n') {
      ++next_;
      c = '\n';
    }
  }
  lookahead_ = c;
  return c;
}

bool SheetStream::SkipPrefix(std::string_view bytes) {
  if (next_ == end_) Refill();
  // The prefix is short; the first read of a file holds it whole.
  if (static_cast<size_t>(end_ - next_) < bytes.size() ||
      std::memcmp(next_, bytes.data(), bytes.size()) != 0) {
    return false;
  }
  next_ += bytes.size();
  return true;
}

namespace {

bool EndsField(int c, char delimiter) {
  return c == delimiter || c == '\n' || c == SheetStream::kEnd;
}

}  // namespace

size_t ReadFieldSlowly(SheetStream& sheet, char* buffer, char delimiter) {
  if (sheet.at_end() || sheet.failed()) {
    buffer[0] = '\0';
    sheet.SetFailed();
    return 0;
  }
  size_t length = 0;
  int c;
  for (;;) {
    // Plain characters in bulk, straight from the buffer. Where they end at
    // the delimiter or a line end in the buffer, the field is done; a CR,
    // the buffer's end or the input's end go one character at a time.
    if (sheet.lookahead_ == SheetStream::kNone) {
      const char* start = sheet.next_;
      const char* stop = RunEnd(start, sheet.end_, delimiter);
      const size_t run = static_cast<size_t>(stop - start);
      if (run > 0 && length < kMaxFieldLength) {
        std::memcpy(buffer + length, start,
                    std::min(run, kMaxFieldLength - length));
      }
      length += run;
      sheet.taken_ += run;
      sheet.next_ = stop;
      if (stop != sheet.end_ && *stop != '\r') {
        buffer[std::min(length, kMaxFieldLength)] = '\0';
        if (*stop == delimiter) {
          ++sheet.next_;
          ++sheet.taken_;
        }
        return length;
      }
    }
    c = sheet.Peek();
    if (EndsField(c, delimiter)) break;
    if (length < kMaxFieldLength) buffer[length] = static_cast<char>(c);
    ++length;
    sheet.Take();
  }
  buffer[std::min(length, kMaxFieldLength)] = '\0';
  if (c == SheetStream::kEnd) {
    sheet.SetAtEnd();
    if (length == 0) sheet.SetFailed();  // Nothing at all was left to read.
  } else if (c == delimiter) {
    sheet.Take();
  }
  // A line end met by a ',' read stays for the line's last read.
  return length;
}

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

// The name `file_name` would have with another ending: "STATIONS.xlsx".
std::string Renamed(std::string_view file_name, std::string_view ending) {
  const size_t dot = file_name.rfind('.');
  return std::string(file_name.substr(0, dot)) + std::string(ending);
}

// A file of another kind, known by its first bytes (and, for a zip file,
// by its parts where all of it is at hand in `whole`): what it is and what
// to do, or "".
std::string OtherKind(std::string_view start, std::string_view whole,
                      std::string_view file_name) {
  const std::string as_csv =
      "save it as \"CSV (Comma delimited)\" in the spreadsheet program";
  const FileKind kind = KindOfFile(start, whole);
  const std::string it_is = "it is " + std::string(KindName(kind));
  switch (kind) {
    case FileKind::kExcelWorkbook:
      return it_is + ", not CSV text: name it " + Renamed(file_name, ".xlsx") +
             ", or " + as_csv;
    case FileKind::kOpenDocument:
    case FileKind::kOtherZip:
      return it_is + ", not CSV text: " + as_csv +
             ", or as an Excel workbook named " + Renamed(file_name, ".xlsx");
    case FileKind::kOldExcel:
      return it_is + ", not CSV text: " + as_csv +
             ", or as an Excel workbook (.xlsx) without a password named " +
             Renamed(file_name, ".xlsx");
    case FileKind::kUtf16Text:
      return it_is + ", not CSV text as W reads it: " + as_csv;
    case FileKind::kUnknown:
      break;
  }
  return "";
}

// A file that is no sheet of comma-separated lines as the import reads it:
// the cause, seen in its first line or in its quotes, or "" when there is
// none.
std::string WholeSheetProblem(const Sheet& sheet, std::string_view start,
                              std::string_view whole,
                              std::string_view file_name) {
  const SheetLine& first = sheet.lines[0];
  if (!first.present) return "";
  const std::string_view text = first.fields[kPortColumn].text;
  const std::string kind = OtherKind(start, whole, file_name);
  if (!kind.empty()) return kind;
  bool one_field = true;
  for (int column = 1; column < kFieldsPerLine; ++column) {
    one_field = one_field && first.fields[column].length == 0;
  }
  if (one_field && text.find(';') != std::string_view::npos) {
    return "the fields are separated by ';', not ',' (as spreadsheet "
           "programs save CSV in many countries): save it again as CSV with "
           "',' as the field separator, or export it again with R";
  }
  if (one_field && text.find('\t') != std::string_view::npos) {
    return "the fields are separated by tabs, not ',': save it again as CSV "
           "(comma-separated values), or export it again with R";
  }
  if (one_field && std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t';
      })) {
    return "this is not comma-separated text: save it again as CSV, or "
           "export it again with R";
  }
  // Programs that put fields in double quotes put many in them; a single
  // quoted field is a slip, told on its own.
  int quoted = 0;
  const bool maybe_quotes =
      whole.empty() || whole.find('"') != std::string_view::npos;
  for (int k = 0; maybe_quotes && k < sheet.line_count && quoted < 2; ++k) {
    for (const SheetField& field : sheet.lines[k].fields) {
      quoted += !field.text.empty() && field.text.front() == '"';
    }
  }
  if (quoted >= 2) {
    return "its fields are in double quotes (as some programs save CSV), "
           "which W would keep as part of each field: save it again as CSV "
           "without quotes around the fields, or use " +
           Renamed(file_name, ".xlsx") + " (export it with " +
           "\"stationedit export " + Renamed(file_name, ".xlsx") + "\")";
  }
  const bool header = PlaceNumber(text) < 0 && !UpToNul(text).empty() &&
                      sheet.lines[1].present && InOwnPlace(sheet.lines[1], 0) &&
                      !sheet.lines[1].fields[kPortColumn].text.empty();
  if (header) {
    return "line 1 is a header line (" + Quoted(UpToNul(text)) +
           ", ...), and W would take it for the first station: remove it";
  }
  return "";
}

// Whether any byte of `bytes` is above 0x7F: sixteen a step.
bool HasByteAbove7F(std::string_view bytes) {
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 16 <= bytes.size(); i += 16) {
    uint64_t words[2];
    std::memcpy(words, bytes.data() + i, sizeof words);
    high |= words[0] | words[1];
  }
  for (; i < bytes.size(); ++i) high |= static_cast<unsigned char>(bytes[i]);
  return (high & 0x8080808080808080u) != 0;
}

// The first character of `text` written as UTF-8 in two to four bytes
// ("U+00C9"), or "" when it holds none: the station table's characters are
// single bytes, and such a sheet was saved in another encoding than the
// workbook's.
std::string Utf8Character(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const int extra = lead >= 0xC2 && lead <= 0xDF   ? 1
                      : lead >= 0xE0 && lead <= 0xEF ? 2
                      : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                     : 0;
    if (extra == 0 || i + static_cast<size_t>(extra) >= text.size()) continue;
    char32_t c = lead & (0x3F >> extra);
    bool whole = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      whole = whole && (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    const char32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (!whole || c < least || c > 0x10FFFF) continue;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return code;
  }
  return "";
}

// What CSV made of fields other than typed: quotes, which have no meaning
// in the format, characters in UTF-8, and a line of more than 12 fields.
// `maybe_quotes` is false where the file holds no '"', `maybe_utf8` where
// it holds no byte above 0x7F.
void NoteFields(Sheet& sheet, bool maybe_quotes, bool maybe_utf8) {
  for (int k = 0; k < sheet.line_count; ++k) {
    const SheetLine& line = sheet.lines[k];
    for (int column = kUserIdColumn; maybe_quotes && column < kFieldsPerLine;
         ++column) {
      const std::string_view text = line.fields[column].text;
      if (!text.empty() && text.front() == '"') {
        sheet.notes.push_back({k, column, "quotes",
                               Quoted(text) +
                                   " is in double quotes, which W keeps as "
                                   "part of it"});
      }
    }
    for (int column = kUserIdColumn; maybe_utf8 && column < kFieldsPerLine;
         ++column) {
      const std::string utf8 = Utf8Character(line.fields[column].text);
      if (!utf8.empty()) {
        sheet.notes.push_back(
            {k, column, "UTF-8",
             Quoted(line.fields[column].text) + " holds the character " +
                 utf8 +
                 " as UTF-8, which W stores as its bytes, not as one "
                 "character: save the sheet as Latin-1 (\"ANSI\"), or use "
                 "the workbook STATIONS.xlsx"});
      }
    }
    const std::string_view letters = UpToNul(line.fields[kLetterColumn].text);
    if (letters.find(kFieldSeparator) != std::string_view::npos) {
      sheet.notes.push_back(
          {k, -1, "extra fields",
           "more than 12 fields (a comma inside a label?); W reads the rest "
           "of the line as letters: " +
               Quoted(letters)});
    }
  }
}

// What the reader has to say of the sheet as a whole (`start` is the
// file's first bytes, `whole` all of it where it is at hand), or else of
// its fields.
void NoteSheet(Sheet& sheet, std::string_view start, std::string_view whole,
               std::string_view file_name) {
  sheet.refusal = WholeSheetProblem(sheet, start, whole, file_name);
  if (sheet.refusal.empty()) {
    NoteFields(sheet,
               whole.empty() || whole.find('"') != std::string_view::npos,
               whole.empty() || HasByteAbove7F(whole));
  }
}

// The bytes by which a file of another kind is known: its first ones.
constexpr size_t kStartSize = 8;

// A source that keeps the first bytes it gives.
class StartKeepingSource : public ByteSource {
 public:
  explicit StartKeepingSource(ByteSource& source) : source_(source) {}
  long Read(char* buffer, size_t size) override {
    const long n = source_.Read(buffer, size);
    if (n > 0 && start_.size() < kStartSize) {
      start_.append(buffer, std::min(static_cast<size_t>(n),
                                     kStartSize - start_.size()));
    }
    return n;
  }
  std::string_view start() const { return start_; }

 private:
  ByteSource& source_;
  std::string start_;
};

}  // namespace

Sheet ReadCsvByFields(ByteSource& source, std::string_view file_name) {
  StartKeepingSource kept(source);
  SheetStream stream(kept);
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
  NoteSheet(sheet, kept.start(), "", file_name);
  return sheet;
}

namespace {

// The first `c` from `p` on, or `end`; sixteen bytes a step as RunEnd().
const char* Find(const char* p, const char* end, char c) {
  typedef unsigned char Bytes16 __attribute__((vector_size(16)));
  const Bytes16 wanted = Bytes16{} + static_cast<unsigned char>(c);
  for (; end - p >= 16; p += 16) {
    Bytes16 bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    const Bytes16 hits = bytes == wanted;
    uint64_t low, high;
    std::memcpy(&low, &hits, 8);
    std::memcpy(&high, reinterpret_cast<const char*>(&hits) + 8, 8);
    if (low != 0) return p + std::countr_zero(low) / 8;
    if (high != 0) return p + 8 + std::countr_zero(high) / 8;
  }
  while (p != end && *p != c) ++p;
  return p;
}

// The lines of a sheet whose every byte is in memory, with the rules of
// ReadField(): a line ends at LF or CR LF (a CR anywhere else is a byte of
// its field), fields 1 to 11 at a ',' or the line end, field 12 at the line
// end. The fields' texts are views into `bytes`.
void SplitLines(const char* p, const char* end, Sheet& sheet) {
  if (static_cast<size_t>(end - p) >= kByteOrderMark.size() &&
      std::memcmp(p, kByteOrderMark.data(), kByteOrderMark.size()) == 0) {
    p += kByteOrderMark.size();
  }
  sheet.lines.reserve(kRecordCount);
  for (int k = 0; k < kRecordCount; ++k) {
    SheetLine& line = sheet.lines.emplace_back();
    if (p == end) continue;
    line.present = true;
    ++sheet.line_count;
    const char* line_end = Find(p, end, '\n');
    const char* const next = line_end == end ? end : line_end + 1;
    if (line_end != end && line_end != p && line_end[-1] == '\r') --line_end;
    for (int i = 0; i < kFieldsPerLine && p != line_end; ++i) {
      const char* field_end = i + 1 < kFieldsPerLine
                                  ? Find(p, line_end, kFieldSeparator)
                                  : line_end;
      const size_t length = static_cast<size_t>(field_end - p);
      line.fields[i] = {{p, std::min(length, kMaxFieldLength)}, length};
      p = field_end == line_end ? line_end : field_end + 1;
    }
    p = next;
  }
  // Anything but line ends after the last line read.
  while (p != end && (*p == '\n' || (*p == '\r' && p + 1 != end &&
                                      p[1] == '\n'))) {
    p += *p == '\n' ? 1 : 2;
  }
  sheet.more_lines = p != end;
}

// A source that gives `prefix` first, then the rest of `source`.
class PrefixedSource : public ByteSource {
 public:
  PrefixedSource(std::string_view prefix, ByteSource& source)
      : prefix_(prefix), source_(source) {}
  long Read(char* buffer, size_t size) override {
    if (prefix_.empty()) return source_.Read(buffer, size);
    const size_t n = prefix_.copy(buffer, size);
    prefix_.remove_prefix(n);
    return static_cast<long>(n);
  }

 private:
  std::string_view prefix_;
  ByteSource& source_;
};

}  // namespace

Sheet ReadCsv(ByteSource& source, std::string_view file_name) {
  // A sheet of a few hundred kilobytes, as every real one is, is read
  // whole and split where it lies; a larger one field by field, in
  // constant memory.
  auto bytes = std::make_unique_for_overwrite<char[]>(kWholeSheetSize + 1);
  size_t size = 0;
  for (;;) {
    const long n = source.Read(bytes.get() + size, kWholeSheetSize + 1 - size);
    if (n < 0 || (n > 0 && size + static_cast<size_t>(n) > kWholeSheetSize)) {
      PrefixedSource rest({bytes.get(), size + static_cast<size_t>(std::max(n, 0L))},
                          source);
      Sheet sheet = ReadCsvByFields(rest, file_name);
      if (n < 0) sheet.read_error = true;
      return sheet;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  Sheet sheet;
  SplitLines(bytes.get(), bytes.get() + size, sheet);
  const std::string_view whole(bytes.get(), size);
  NoteSheet(sheet, whole.substr(0, kStartSize), whole, file_name);
  sheet.text = std::move(bytes);
  return sheet;
}

Sheet ReadCsv(std::string_view bytes, std::string_view file_name) {
  StringSource source(bytes);
  return ReadCsv(source, file_name);
}
