// Reading STATIONS.csv: the field reader, the lines, and the notes of the
// file as a whole.

#include "csvreader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "zip.h"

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

// The bytes of a word that are zero, each as its high bit. Only the lowest
// bit set is exact (a borrow may set higher ones), which is all a search
// for the first one needs.
constexpr uint64_t kOnes = 0x0101010101010101u;
uint64_t ZeroBytes(uint64_t word) {
  return (word - kOnes) & ~word & (kOnes * 0x80);
}

}  // namespace

// Eight bytes a step where it can (the record layout already holds the host
// to little-endian).
const char* RunEnd(const char* p, const char* end, char delimiter) {
  const uint64_t lf = kOnes * '\n', cr = kOnes * '\r';
  const uint64_t stop = kOnes * static_cast<unsigned char>(delimiter);
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const uint64_t hits =
        ZeroBytes(word ^ lf) | ZeroBytes(word ^ cr) | ZeroBytes(word ^ stop);
    if (hits != 0) return p + std::countr_zero(hits) / 8;
  }
  while (p != end && *p != delimiter && *p != '\n' && *p != '\r') ++p;
  return p;
}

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

// A file that is no sheet of comma-separated lines as the import reads it:
// the cause, seen in its first line, or "" when there is none.
std::string WholeSheetProblem(const Sheet& sheet) {
  const SheetLine& first = sheet.lines[0];
  if (!first.present) return "";
  const std::string_view text = first.fields[kPortColumn].text;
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
  if (StartsAsZip(text)) {
    return "this is a zip file (a spreadsheet program's own format, such as "
           ".xlsx), not comma-separated text: save it again as CSV, or give "
           "it a name ending in .xlsx and name that file to the command";
  }
  if (one_field && std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t';
      })) {
    return "this is not comma-separated text: save it again as CSV, or "
           "export it again with R";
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

// What CSV made of fields other than typed: quotes, which have no meaning
// in the format, and a line of more than 12 fields.
void NoteFields(Sheet& sheet) {
  for (int k = 0; k < sheet.line_count; ++k) {
    const SheetLine& line = sheet.lines[k];
    for (int column = kUserIdColumn; column < kFieldsPerLine; ++column) {
      const std::string_view text = line.fields[column].text;
      if (!text.empty() && text.front() == '"') {
        sheet.notes.push_back({k, column, "quotes",
                               Quoted(text) +
                                   " is in double quotes, which W keeps as "
                                   "part of it"});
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

}  // namespace

Sheet ReadCsv(ByteSource& source) {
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
  const std::string problem = WholeSheetProblem(sheet);
  if (!problem.empty()) {
    sheet.notes.push_back({0, -1, "sheet", problem, true});
  } else {
    NoteFields(sheet);
  }
  return sheet;
}

Sheet ReadCsv(std::string_view bytes) {
  StringSource source(bytes);
  return ReadCsv(source);
}
