// A cell to a field: what it shows, its bytes, and what check says of it.

#include "cellfield.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "workbook.h"

namespace {

// `value` without the white space XML may put around it: a number, an
// index or a truth value reads the same with it (as other programs read
// them).
std::string_view Trimmed(std::string_view value) {
  // Every byte above ' ' is no white space: nearly always, nothing to do.
  if (value.empty() || (value.front() > ' ' && value.back() > ' ')) {
    return value;
  }
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  };
  while (!value.empty() && space(value.front())) value.remove_prefix(1);
  while (!value.empty() && space(value.back())) value.remove_suffix(1);
  return value;
}

// A number as a spreadsheet program shows it in a cell of the General
// format: 1200 for "1.2E3", 0.5 for "0.5". It is `value` itself where that
// is how it shows, or else kept in `room`.
std::string_view GeneralFormat(std::string_view value, std::string& room) {
  // Digits alone, without a leading zero, are shown as they are.
  if (!value.empty() && value.size() < 16 &&
      (value[0] != '0' || value.size() == 1) &&
      std::all_of(value.begin(), value.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    return value;
  }
  double number = 0;
  const auto [end, error] =
      std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() ||
      !std::isfinite(number)) {
    return value;
  }
  char text[64];
  if (number == std::floor(number) && std::fabs(number) < 1e15) {
    const auto [out, ignored] =
        std::to_chars(text, text + sizeof text, static_cast<long long>(number));
    room.assign(text, out);
    return room;
  }
  const auto [out, ignored] = std::to_chars(text, text + sizeof text, number);
  room.assign(text, out);
  return room;
}

// What a cell of a value (a number, a truth value, an error, a date)
// shows, as the spreadsheet program shows it: the value itself, or the text
// kept in `room`.
std::string_view ShownValue(const Cell& c, std::string& room) {
  switch (c.type) {
    case CellType::kBoolean: {
      const std::string_view value = Trimmed(c.value);
      return value == "1" ? "TRUE" : value == "0" ? "FALSE" : value;
    }
    case CellType::kNumber:
      return GeneralFormat(Trimmed(c.value), room);
    case CellType::kError:
    case CellType::kDate:
    case CellType::kShared:
    case CellType::kInline:
    case CellType::kString:
      break;
  }
  return c.value;
}

}  // namespace

void CellReader::NewRow(char* text) {
  told_extra_ = false;
  seen_ = 0;
  end_ = text;
}

void CellReader::NoteRightOfL(const Cell& c, Row& row) {
  // Whether it shows anything, and nothing more.
  bool holds = c.value_shown;
  if (c.type == CellType::kShared) {
    const int index = ParseNumber(Trimmed(c.value));
    holds = index >= 0 && shared_.Has(static_cast<size_t>(index)) &&
            shared_[static_cast<size_t>(index)].length > 0;
  } else if (c.type == CellType::kInline) {
    holds = c.inline_shown;
  }
  if (holds && !told_extra_) {
    told_extra_ = true;
    row.notes.push_back({0, c.column, std::string(kExtraCells),
                         "holds a value right of column L; W reads only "
                         "columns A to L"});
  }
}

inline CellBytesRead CellReader::Put(const Cell& c, bool& told) {
  switch (c.type) {
    case CellType::kShared: {
      // Converted once, for all the cells that name it.
      const int index = ParseNumber(Trimmed(c.value));
      if (index < 0 || !shared_.Has(static_cast<size_t>(index))) {
        told = c.has_value;  // A shared text the file does not hold.
        return {};
      }
      // One move of fixed size, as the room of each field and the bytes
      // after each shared text allow.
      const SharedTexts::Text text = shared_[static_cast<size_t>(index)];
      std::memcpy(end_, text.kept.data(), kMaxFieldLength);
      return {text.length, text.lost};
    }
    case CellType::kInline:
      return CellBytes(c.inline_text, end_, kMaxFieldLength);
    case CellType::kString:
      return CellBytes(c.value, end_, kMaxFieldLength);
    case CellType::kBoolean:
    case CellType::kError:
    case CellType::kNumber:
    case CellType::kDate:
      break;
  }
  // A value where a text belongs is told, in columns 1 and 2 but for one
  // that is no number.
  told = c.has_value &&
         (c.column >= kUserIdColumn || c.type == CellType::kBoolean ||
          c.type == CellType::kError);
  const std::string_view shown = ShownValue(c, shown_);
  // An empty value may be a view of nothing at all.
  if (!shown.empty()) {
    std::memcpy(end_, shown.data(), std::min(shown.size(), kMaxFieldLength));
  }
  return {shown.size(), 0};
}

void CellReader::Tell(const Cell& c, bool told, const CellBytesRead& read,
                      Row& row) {
  Note note;
  if (c.has_formula) {
    note.kind = "formula";
    note.text =
        "is a formula (" + c.formula + "); W reads the value it last showed, " +
        Quoted(std::string_view(end_, std::min(read.length, kMaxFieldLength)));
    note.stored_words = ", and stores ";
  } else if (told) {
    NoteOn(c, note);
  }
  if (!note.text.empty()) {
    // Where the note names what W stores: at its end, but for a number's.
    const size_t stored_at =
        note.stored_at == std::string::npos ? note.text.size() : note.stored_at;
    row.notes.push_back(
        {0, c.column, note.kind, note.text, 0,
         c.column >= kUserIdColumn ? stored_at : std::string::npos,
         note.stored_words});
  }
  if (read.lost != 0) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X",
                  static_cast<unsigned>(read.lost));
    row.notes.push_back(
        {0, c.column, "character",
         std::string("holds the character ") + code +
             ", which the station table cannot hold; W stores '?' in its "
             "place"});
  }
}

void CellReader::NoteOn(const Cell& c, Note& note) {
  std::string room;
  const std::string_view shown = ShownValue(c, room);
  const std::string text(shown);
  switch (c.type) {
    case CellType::kShared:
      note.kind = "damaged cell";
      note.text =
          "refers to a shared text that the file does not hold; W reads it "
          "as empty";
      break;
    case CellType::kBoolean:
      note.kind = "boolean";
      note.text = "is the truth value " + text +
                  ", not text; W reads it as \"" + text + "\"";
      break;
    case CellType::kError:
      note.kind = "cell error";
      note.text = "shows the error " + text + "; W reads it as that text";
      break;
    case CellType::kNumber:
    case CellType::kDate:
      note.kind = NumberNote(c, shown, note.text, note.stored_at);
      break;
    case CellType::kInline:
    case CellType::kString:
      break;
  }
}

const char* CellReader::NumberNote(const Cell& c, std::string_view shown,
                                   std::string& note, size_t& stored_at) {
  // A number of a date's format is a date, and so is a date typed as one.
  const bool typed_date = c.type == CellType::kDate;
  const std::string_view value = typed_date ? c.value : Trimmed(c.value);
  const std::string date = typed_date ? DateOfText(value)
                           : dates_.IsDate(c.style)
                               ? DateOfNumber(value, date1904_)
                               : std::string();
  if (date.empty()) {
    note = "is the number " + std::string(value) +
           ", not text; W reads it as \"" + std::string(shown) + "\"";
    stored_at = note.size();
    note +=
        " (a spreadsheet program drops the leading zeros of a number: format "
        "the cell as text and type it again)";
    return "number";
  }
  note =
      (date.find('-') == std::string::npos ? "is the time " : "is the date ") +
      date +
      (typed_date ? std::string()
                  : " (stored as the number " + std::string(value) + ")") +
      ", not text; W reads it as \"" + std::string(shown) + "\"";
  stored_at = note.size();
  note += " (format the cell as text and type the value again)";
  return "date";
}

inline void CellReader::Keep(Row& row, int column, size_t length) {
  // The field of `column`, of `length` bytes as typed, whose bytes kept
  // are at end_: the room after them is the next field's.
  const size_t kept = std::min(length, kMaxFieldLength);
  row.fields[column] = {{end_, kept}, length};
  end_ += kept;
  row.has_value = row.has_value || length > 0;
}

WorkbookStatus CellReader::Read(const Cell& c, Row& row) {
  const int column = c.column;
  if (column >= kFieldsPerLine) {
    NoteRightOfL(c, row);
    return WorkbookStatus::Ok();
  }
  // The texts of a row follow each other; a cell given twice would take
  // more than the row's room, and is no cell a spreadsheet program
  // writes.
  if (seen_ & (1u << column)) {
    return WorkbookStatus::Refused("cell " + CellName(column, row.number) +
                                   " of " + sheet_ + " is there twice");
  }
  seen_ |= 1u << column;
  bool told = false;
  const CellBytesRead read = Put(c, told);
  if (told || c.has_formula || read.lost != 0) Tell(c, told, read, row);
  Keep(row, column, read.length);
  return WorkbookStatus::Ok();
}
