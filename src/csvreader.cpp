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
#include "utf8.h"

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

// A line of the sheet as a program that puts fields in double quotes
// meant it: a field that begins with '"' runs to the '"' that a ',' or the
// line's end follows, and "" inside it stands for one '"'.
struct QuotedReading {
  bool parsed = false;  // Whether the line reads so at all.
  int fields = 0;
  // The first field in quotes that holds a comma, as typed, and its column.
  std::string comma_field;
  int comma_column = -1;
  // A field in quotes with its quote marks doubled, as typed.
  std::string doubled_field;
};

// The line as typed, where its fields hold all of it: none was cut.
bool LineAsTyped(const SheetLine& line, std::string& text) {
  text.clear();
  for (int i = 0; i < kFieldsPerLine; ++i) {
    const SheetField& field = line.fields[i];
    if (field.length > field.text.size()) return false;
    if (i > 0) text += kFieldSeparator;
    text += field.text;
  }
  return true;
}

QuotedReading ReadQuoted(std::string_view line) {
  QuotedReading reading;
  size_t i = 0;
  for (;;) {
    if (i < line.size() && line[i] == '"') {
      const size_t start = i;
      bool doubled = false, comma = false;
      for (++i;; ++i) {
        if (i == line.size()) return reading;  // Never closed.
        if (line[i] != '"') {
          comma = comma || line[i] == kFieldSeparator;
          continue;
        }
        if (i + 1 < line.size() && line[i + 1] == '"') {
          doubled = true;
          ++i;
          continue;
        }
        break;
      }
      ++i;  // The closing quote.
      if (i != line.size() && line[i] != kFieldSeparator) return reading;
      const std::string_view field = line.substr(start, i - start);
      if (comma && reading.comma_column < 0) {
        reading.comma_field = field;
        reading.comma_column = reading.fields;
      }
      if (doubled && reading.doubled_field.empty()) {
        reading.doubled_field = field;
      }
    } else {
      i = std::min(line.find(kFieldSeparator, i), line.size());
    }
    ++reading.fields;
    if (i == line.size()) break;
    ++i;  // The separator.
  }
  reading.parsed = true;
  return reading;
}

// Whether `text` is `"` + a token of `column` + `"`, or for columns 1 and
// 2 a number in quotes: what a program writes that puts every field in
// quotes.
bool IsQuotedToken(std::string_view text, int column) {
  if (text.size() < 3 || text.front() != '"' || text.back() != '"') {
    return false;
  }
  const std::string_view inside = text.substr(1, text.size() - 2);
  if (column == kPortColumn || column == kPositionColumn) {
    return PlaceNumber(inside) >= 0;
  }
  const StatusTokens* tokens[] = {&kOnLineTokens, &kPriorityTokens,
                                  &kPrivacyTokens, &kPagingTokens};
  if (column < kOnLineColumn || column > kPagingColumn) return false;
  const StatusTokens& t = *tokens[column - kOnLineColumn];
  for (int value = 0; value < t.count; ++value) {
    if (inside == t.tokens[value]) return true;
  }
  return false;
}

// Why a sheet is what a program that puts fields in double quotes wrote:
// its numbers or tokens in quotes, or a field in quotes whose quote marks
// are doubled; what to do; and the line it is seen in first. "" where it is
// not.
std::string QuotedSheetProblem(const Sheet& sheet, std::string_view file_name,
                               int& line_number) {
  const std::string workbook = Renamed(file_name, ".xlsx");
  const std::string use_workbook = "use " + workbook +
                                   " (export it with \"stationedit export " +
                                   workbook + "\")";
  int quoted_tokens = 0, first_token_line = 0;
  std::string text;
  for (int k = 0; k < sheet.line_count; ++k) {
    const SheetLine& line = sheet.lines[k];
    bool quoted_token = false;
    for (int column = 0; column < kFieldsPerLine && !quoted_token; ++column) {
      quoted_token = IsQuotedToken(line.fields[column].text, column);
    }
    if (quoted_token && quoted_tokens++ == 0) first_token_line = k + 1;
    if (!LineAsTyped(line, text) || text.find("\"\"") == std::string::npos) {
      continue;
    }
    const QuotedReading reading = ReadQuoted(text);
    if (reading.parsed && !reading.doubled_field.empty()) {
      line_number = k + 1;
      return "its field " + Quoted(reading.doubled_field) + " on line " +
             std::to_string(k + 1) +
             " is in double quotes with each quote mark in it doubled, as a "
             "spreadsheet program saves a text that holds one, and W would "
             "keep them all as part of the field: a quote mark in a field "
             "does not come back through such a program as CSV, so " +
             use_workbook + ", or take the quote marks out";
    }
  }
  // Programs that put fields in double quotes put every field in them; a
  // token typed in quotes is a slip, told on its own.
  if (quoted_tokens >= 2) {
    line_number = first_token_line;
    return "its fields are in double quotes (as some programs save CSV), "
           "which W would keep as part of each field: save it again as CSV "
           "without quotes around text fields (in LibreOffice, clear \"Quote "
           "all text cells\"), or " +
           use_workbook;
  }
  return "";
}

// A file that is no sheet of comma-separated lines as the import reads it:
// the cause, seen in its first line or in its quotes, and the line it is
// seen in (0 for the file as a whole); "" when there is none.
std::string WholeSheetProblem(const Sheet& sheet, std::string_view start,
                              std::string_view whole,
                              std::string_view file_name, int& line_number) {
  line_number = 0;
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
  if (whole.empty() || whole.find('"') != std::string_view::npos) {
    std::string quoted = QuotedSheetProblem(sheet, file_name, line_number);
    if (!quoted.empty()) return quoted;
  }
  const bool header = PlaceNumber(text) < 0 && !UpToNul(text).empty() &&
                      sheet.lines[1].present && InOwnPlace(sheet.lines[1], 0) &&
                      !sheet.lines[1].fields[kPortColumn].text.empty();
  if (header) {
    line_number = 1;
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

// The first character of `text` written as UTF-8 in two to four bytes,
// and where it is; a length of 0 where there is none.
struct FoundUtf8 {
  Utf8Character character;
  size_t at = 0;
};
FoundUtf8 FirstUtf8Character(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) continue;
    const Utf8Character c = DecodeUtf8(text.substr(i));
    if (c.length > 1) return {c, i};
  }
  return {};
}

// What a note says of a character W does not store as one: U+FFFD, which
// a program leaves where it could not read a character, or another
// character that the sheet holds in UTF-8.
std::string Utf8Note(const Utf8Character& c) {
  if (c.code == 0xFFFD) {
    return "holds U+FFFD, the mark of a character lost when the sheet was "
           "opened in another character set than it was saved in: open the "
           "export of R again as \"Western Europe (Windows-1252/Latin-1)\" "
           "and make the edits again, or use the workbook STATIONS.xlsx";
  }
  const std::string name = CodePointName(c.code);
  const int byte = TableByteOf(c.code);
  std::string what = "holds the character " + name +
                     " in UTF-8, which W "
                     "stores as its " +
                     std::to_string(c.length) + " bytes";
  if (byte < 0) {
    return what + "; the station table's character set (ISO-8859-1) has no " +
           name + ": take it out, or use the workbook STATIONS.xlsx";
  }
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(byte));
  return what + ", not as the one byte " + hex +
         " of the station table's character set (ISO-8859-1): save the "
         "sheet as \"CSV UTF-8\" or in \"Western Europe (ISO-8859-1)\", or "
         "use the workbook STATIONS.xlsx";
}

// The number of fields of a line of more than 12, not counting empty ones
// at its end; 12 for a line of 12 or fewer.
int FieldCount(std::string_view letters) {
  const size_t last = letters.find_last_not_of(kFieldSeparator);
  if (last == std::string_view::npos) return kFieldsPerLine;
  return kFieldsPerLine +
         static_cast<int>(std::count(letters.begin(), letters.begin() + last,
                                     kFieldSeparator));
}

// A line whose fields hold its all and that reads, in double quotes, as
// the 12 fields of a station with a comma inside one of them: W would read
// the comma as the end of that field.
void NoteQuotedComma(Sheet& sheet, int k, std::string& text) {
  if (!LineAsTyped(sheet.lines[k], text)) return;
  const QuotedReading reading = ReadQuoted(text);
  if (!reading.parsed || reading.fields != kFieldsPerLine ||
      reading.comma_column < 0) {
    return;
  }
  CellNote note{k, reading.comma_column, "quoted comma",
                Quoted(reading.comma_field) +
                    " is in double quotes and holds a comma, which W would "
                    "read as the end of the field, and every field after it "
                    "one column late: take the comma out, or keep this "
                    "installation in STATIONS.xlsx"};
  note.refuses = true;
  sheet.notes.push_back(std::move(note));
}

// What CSV made of fields other than typed: quotes, which have no meaning
// in the format, characters in UTF-8, and lines of more than 12 fields.
// `maybe_quotes` is false where the file holds no '"', `maybe_utf8` where
// it holds no byte above 0x7F.
void NoteFields(Sheet& sheet, bool maybe_quotes, bool maybe_utf8) {
  int padded_lines = 0, first_padded = -1;
  std::string text;
  for (int k = 0; k < sheet.line_count; ++k) {
    const SheetLine& line = sheet.lines[k];
    for (int column = kUserIdColumn; maybe_quotes && column < kFieldsPerLine;
         ++column) {
      const std::string_view field = UpToNul(line.fields[column].text);
      if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        sheet.notes.push_back({k, column, "quotes",
                               Quoted(line.fields[column].text) +
                                   " is in double quotes, which W keeps as "
                                   "part of it"});
      }
    }
    for (int column = kUserIdColumn; maybe_utf8 && column < kFieldsPerLine;
         ++column) {
      const FoundUtf8 found = FirstUtf8Character(line.fields[column].text);
      if (found.character.length == 0) continue;
      sheet.notes.push_back(
          {k, column,
           found.character.code == 0xFFFD ? "lost character" : "UTF-8",
           Quoted(line.fields[column].text) + " " + Utf8Note(found.character)});
    }
    const std::string_view letters = UpToNul(line.fields[kLetterColumn].text);
    if (letters.find(kFieldSeparator) == std::string_view::npos) continue;
    const size_t before = sheet.notes.size();
    if (maybe_quotes) NoteQuotedComma(sheet, k, text);
    if (sheet.notes.size() != before) continue;
    const int fields = FieldCount(letters);
    if (fields == kFieldsPerLine) {
      // Only empty fields after the twelfth: a spreadsheet program saves
      // every line as long as its longest.
      if (padded_lines++ == 0) first_padded = k;
      continue;
    }
    sheet.notes.push_back(
        {k, -1, "extra fields",
         "the line has " + std::to_string(fields) +
             " fields where a station has 12 (a label split in two?): W "
             "reads each field after the split as the next column's, and "
             "the rest of the line as letters: " +
             Quoted(letters)});
  }
  if (padded_lines > 0) {
    sheet.notes.push_back(
        {-1, -1, "empty fields",
         std::to_string(padded_lines) +
             (padded_lines == 1 ? " line ends" : " lines end") +
             " in empty fields after the 12th, as a spreadsheet program "
             "saves a sheet in which a line had more; W passes over them",
         NumberOf(sheet, first_padded)});
  }
}

// Each character of a sheet in UTF-8 as the byte of the station table's
// character set, in place; one it has no byte for becomes '?', told in a
// note. Only where every field is UTF-8 (the last character of a field cut
// at kMaxFieldLength may be cut too) and one holds more than ASCII; true
// where it was so read.
bool ReadAsUtf8(Sheet& sheet) {
  bool beyond_ascii = false;
  for (int k = 0; k < sheet.line_count; ++k) {
    for (const SheetField& field : sheet.lines[k].fields) {
      std::string_view text = field.text;
      if (!HasByteAbove7F(text)) continue;
      beyond_ascii = true;
      if (field.length > text.size()) {
        // A character cut at the end of what was kept.
        size_t start = text.size();
        while (start > 0 && text.size() - start < 3 &&
               (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
          --start;
        }
        if (start > 0 && static_cast<unsigned char>(text[start - 1]) >= 0xC0) {
          text = text.substr(0, start - 1);
        }
      }
      if (!IsUtf8(text)) return false;
    }
  }
  if (!beyond_ascii) return false;
  for (int k = 0; k < sheet.line_count; ++k) {
    for (int column = 0; column < kFieldsPerLine; ++column) {
      SheetField& field = sheet.lines[k].fields[column];
      if (!HasByteAbove7F(field.text)) continue;
      char* out = sheet.text.get() + (field.text.data() - sheet.text.get());
      size_t size = 0;
      char32_t lost = 0;
      for (size_t i = 0; i < field.text.size();) {
        const Utf8Character c = DecodeUtf8(field.text.substr(i));
        if (c.length == 0) break;  // A character cut at the end.
        const int byte = TableByteOf(c.code);
        if (byte < 0 && lost == 0) lost = c.code;
        out[size++] = static_cast<char>(byte < 0 ? '?' : byte);
        i += c.length;
      }
      field.length -= field.text.size() - size;
      field.text = {out, size};
      if (lost != 0 && column >= kUserIdColumn) {
        sheet.notes.push_back(
            {k, column, "character",
             "holds the character " + CodePointName(lost) +
                 ", which the station table cannot hold; W stores '?' in "
                 "its place"});
      }
    }
  }
  return true;
}

// What the reader has to say of the sheet as a whole (`start` is the
// file's first bytes, `whole` all of it where it is at hand), or else of
// its fields. A sheet that began with a byte order mark (`marked`) and is
// UTF-8 throughout is read as UTF-8.
void NoteSheet(Sheet& sheet, std::string_view start, std::string_view whole,
               std::string_view file_name, bool marked) {
  sheet.refusal =
      WholeSheetProblem(sheet, start, whole, file_name, sheet.refusal_line);
  if (!sheet.refusal.empty()) return;
  bool maybe_utf8 = whole.empty() || HasByteAbove7F(whole);
  // Read as UTF-8, the fields hold no UTF-8 any more.
  if (marked && maybe_utf8 && ReadAsUtf8(sheet)) maybe_utf8 = false;
  NoteFields(sheet, whole.empty() || whole.find('"') != std::string_view::npos,
             maybe_utf8);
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
  const bool marked = stream.SkipPrefix(kByteOrderMark);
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
  NoteSheet(sheet, kept.start(), "", file_name, marked);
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
  const std::string_view whole(bytes.get(), size);
  const bool marked = whole.starts_with(kByteOrderMark);
  SplitLines(bytes.get() + (marked ? kByteOrderMark.size() : 0),
             bytes.get() + size, sheet);
  sheet.text = std::move(bytes);
  NoteSheet(sheet, whole.substr(0, kStartSize), whole, file_name, marked);
  return sheet;
}

Sheet ReadCsv(std::string_view bytes, std::string_view file_name) {
  StringSource source(bytes);
  return ReadCsv(source, file_name);
}
