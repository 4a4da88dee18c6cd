// The sheet model: the places its lines name, how messages name its
// places, and a station's fields as text.

#include "sheet.h"

#include <cstdint>
#include <cstring>

#include "text.h"

// Gives the places and fields of a sheet their text, for messages and for the writers.
// PlaceNumber() reads a port or position back from its text, and InOwnPlace() compares the two
// with a station's index. NumberOf() turns a line counted from 0 into the number a person sees,
// which FieldName() and through it NoteText() build on. PutField() writes one field of a record
// into the caller's buffer; RenderField() wraps it, and StoredText() uses it for the columns it
// does not copy straight from the record. Nothing is kept between calls.
int PlaceNumber(std::string_view text) {
  int number = 0;
  size_t digits = 0;
  for (; digits < text.size() && text[digits] != '\0'; ++digits) {
    const char c = text[digits];
    // A fourth digit is refused, so the number stays at most 999 and cannot overflow. "0" passes,
    // but "07" fails at its second digit, since the number is still 0 there.
    if (c < '0' || c > '9' || digits == 3 || (digits == 1 && number == 0)) {
      return -1;
    }
    number = number * 10 + (c - '0');
  }
  return digits == 0 ? -1 : number;
}

bool InOwnPlace(const SheetLine& line, int index) {
  const std::string_view port = line.fields[kPortColumn].text;
  const std::string_view position = line.fields[kPositionColumn].text;
  const auto empty = [](std::string_view text) {
    return text.empty() || text[0] == '\0';
  };
  // The port is shown counted from 1 and the position as it is; an empty column agrees with any
  // station.
  return (empty(port) || PlaceNumber(port) == PortOf(index) + 1) &&
         (empty(position) || PlaceNumber(position) == PositionOf(index));
}

int NumberOf(const Sheet& sheet, int line) {
  const int numbered = static_cast<int>(sheet.numbers.size());
  if (line < numbered) return sheet.numbers[static_cast<size_t>(line)];
  const int last =
      numbered == 0 ? sheet.names.first_number - 1 : sheet.numbers.back();
  return last + line - numbered + 1;
}

int NumberOf(const Sheet& sheet, const CellNote& note) {
  return note.line < 0 ? note.number : NumberOf(sheet, note.line);
}

std::string ReadingLine(const Sheet& sheet) {
  if (sheet.source.empty()) return "";
  return "reading " + sheet.source + " of " + sheet.file;
}

std::string ColumnLetter(int column) {
  std::string letters;
  // The letters have no zero digit, hence n - 1 at each step: column 27 starts as n = 28, gives
  // "B", then n = 1 puts "A" before it, "AB".
  for (int n = column + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return letters;
}

std::string FieldName(const Sheet& sheet, int line, int column) {
  if (sheet.names.cell == nullptr) {
    return column < kFieldsPerLine ? std::string(kColumns[column].name)
                                   : "field " + std::to_string(column + 1);
  }
  const std::string cell = sheet.names.cell(column, NumberOf(sheet, line));
  // Tested before kColumns is indexed, which has no entry right of the twelve columns.
  if (column >= kFieldsPerLine) return "cell " + cell;
  return std::string(kColumns[column].name) + " (" + cell + ")";
}

std::string ExportAfresh(const Sheet& sheet) {
  std::string text = "export afresh " + std::string(sheet.names.afresh);
  if (sheet.names.afresh_names_file) text += " " + sheet.file;
  return text;
}

std::string NoteText(const Sheet& sheet, const CellNote& note) {
  if (note.column < 0 || note.line < 0) return note.text;
  return FieldName(sheet, note.line, note.column) + " " + note.text;
}

std::string_view WhatCsvCannotCarry(std::string_view label) {
  if (!HoldsWhatCsvCannotCarry(label)) return "";
  for (char c : label) {
    if (c == '\n') return "a line break";
    if (c == '\r') return "a carriage return";
    if (c == ',') return "a comma";
  }
  return "";
}

namespace {

char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* PutNumber(char* out, unsigned value) {
  // The largest value passed is a one-byte port plus 1, 256, so four digits suffice. They come out
  // lowest first and are copied backwards.
  char digits[4];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

char* PutLabel(char* out, const char (&label)[kLabelSize + 1]) {
  for (int i = 0; i < kLabelSize; ++i) {
    // One byte other than a space, even a NUL, keeps the whole label at its full size.
    if (label[i] != ' ') return Put(out, {label, kLabelSize});
  }
  return Put(out, kLabelBlankToken);
}

}  // namespace

char* PutField(const StationRecord& r, int column, char* out) {
  switch (column) {
    case kPortColumn:
      out = PutNumber(out, r.Port + 1u);
      break;
    case kPositionColumn:
      out = PutNumber(out, r.PortPosition);
      break;
    case kUserIdColumn:
      out = Put(out, {r.UserId, kUserIdSize});
      break;
    case kLabel1Column:
      out = PutLabel(out, r.Label1);
      break;
    case kLabel2Column:
      out = PutLabel(out, r.Label2);
      break;
    case kBed1Column:
      out = Put(out, {r.Bed1, 1});
      break;
    case kBed2Column:
      out = Put(out, {r.Bed2, 1});
      break;
    case kOnLineColumn:
      out = Put(out, TokenOf(kOnLineTokens, r.OnLine));
      break;
    case kPriorityColumn:
      out = Put(out, TokenOf(kPriorityTokens, r.Priority));
      break;
    case kPrivacyColumn:
      out = Put(out, TokenOf(kPrivacyTokens, r.Privacy));
      break;
    case kPagingColumn:
      out = Put(out, TokenOf(kPagingTokens, r.PagingEnabled));
      break;
    default:
      // Letters follow bit order; a mask without any of these bits gives an empty field.
      for (size_t bit = 0; bit < kLetters.size(); ++bit) {
        if (r.LetterMask & (1u << bit)) *out++ = kLetters[bit];
      }
      break;
  }
  return out;
}

std::string_view RenderField(const StationRecord& record, int column,
                             char (&field)[kMaxFieldSize]) {
  return std::string_view(
      field, static_cast<size_t>(PutField(record, column, field) - field));
}

std::string StoredText(const StationRecord& record, int column) {
  const char* bytes =
      reinterpret_cast<const char*>(&record) + kColumns[column].offset;
  switch (column) {
    case kUserIdColumn:
    case kLabel1Column:
    case kLabel2Column: {
      // Only NULs at the end go: "A\0B\0\0" keeps three bytes. RenderField() would keep them all
      // and show a blank label as its token.
      size_t size = kColumns[column].size;
      while (size > 0 && bytes[size - 1] == '\0') --size;
      return std::string(bytes, size);
    }
    case kBed1Column:
    case kBed2Column:
      return std::string(bytes, 1);
    default:
      break;
  }
  char field[kMaxFieldSize];
  return std::string(RenderField(record, column, field));
}

std::string Quoted(std::string_view bytes) {
  std::string text = "\"";
  for (char c : bytes) {
    // Unsigned, so that a byte such as 0xE9 indexes kHexDigits at 14 and 9, not below 0.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (u >= 0x20 && u < 0x7f) {
      text += c;
    } else {
      text += "\\x";
      text += kHexDigits[u >> 4];
      text += kHexDigits[u & 15];
    }
  }
  return text + "\"";
}
