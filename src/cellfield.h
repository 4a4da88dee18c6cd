// A worksheet's cell as a field of the sheet: the value it shows, as the
// spreadsheet program shows it, in the field's bytes, and the note on a
// cell that is not text as typed.

#ifndef STATIONEDIT_CELLFIELD_H_
#define STATIONEDIT_CELLFIELD_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "datestyles.h"
#include "sharedtexts.h"
#include "sheet.h"
#include "workbook.h"
#include "workbookstatus.h"

// The kind of the note on a value right of column L.
inline constexpr std::string_view kExtraCells = "extra cells";

// A row number or a shared text's index: digits only, and not more than
// eight; -1 if it is none.
inline int ParseNumber(std::string_view text) {
  if (text.empty()) return -1;
  int r = 0;
  for (const char c : text) {
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit > 9 || r >= 10000000) return -1;
    r = r * 10 + static_cast<int>(digit);
  }
  return r;
}

// The type of a cell, as its t attribute gives it.
enum class CellType {
  kNumber,  // "n", no type, or one no spreadsheet program writes.
  kShared,  // "s": a shared text.
  kInline,  // "inlineStr": a text in the cell.
  kString,  // "str": the text a formula gave.
  kBoolean,
  kError,
  kDate,  // "d": a date as text.
};
inline CellType TypeOf(std::string_view t) {
  if (t.size() == 1) {
    switch (t[0]) {
      case 's':
        return CellType::kShared;
      case 'b':
        return CellType::kBoolean;
      case 'e':
        return CellType::kError;
      case 'd':
        return CellType::kDate;
      default:
        return CellType::kNumber;
    }
  }
  if (t == "inlineStr") return CellType::kInline;
  if (t == "str") return CellType::kString;
  return CellType::kNumber;
}

// One cell as read: its column, its type and the texts of its <v>, <f> and
// <is> (of a cell of columns A to L; of one right of them, only whether
// there was any, and a shared text's index).
struct Cell {
  int column = 0;
  bool read = false;  // A cell of columns A to L, whose texts are kept.
  CellType type = CellType::kNumber;
  bool has_value = false, has_formula = false, has_inline = false;
  // The <v>'s text: in the document where it is one piece there, as nearly
  // always, else in `value_text`.
  std::string_view value;
  std::string value_text, formula, inline_text;
  bool value_shown = false, inline_shown = false;  // Either not empty.
  // Its cell format, the index of an <xf> of the styles: only of a number
  // right of column B.
  int style = 0;
};

// One row of the worksheet as read: its fields (at most kMaxFieldLength
// bytes of each, kept in the text of the sheet being read, and the length
// as typed) and its notes.
struct Row {
  int number = 0;
  SheetField fields[kFieldsPerLine];
  std::vector<CellNote> notes;  // `line` not yet known.
  bool has_value = false;
};

// The cells of one row after another into their rows' fields.
class CellReader {
 public:
  // `sheet` is how a refusal names the worksheet ("its sheet "Stations"");
  // all must outlive the reader.
  CellReader(const SharedTexts& shared, const std::string& sheet,
             DateStyles& dates, bool date1904)
      : shared_(shared), sheet_(sheet), dates_(dates), date1904_(date1904) {}

  // The next cells are of a row whose fields' texts go from `text` on,
  // which has room for kFieldsPerLine fields of kMaxFieldLength bytes.
  void NewRow(char* text);
  // Reads `c` into its field of `row`, and its notes; refused where the
  // row has that cell already.
  WorkbookStatus Read(const Cell& c, Row& row);
  // Just after the last text of the row.
  char* end() const { return end_; }

 private:
  struct Note {
    const char* kind = "";
    std::string text;
    // Where it names what W stores, in findings that know the import's
    // rules (npos: at its end), and the words before that.
    size_t stored_at = std::string::npos;
    const char* stored_words = " and stores ";
  };

  void NoteRightOfL(const Cell& c, Row& row);
  // Puts the bytes that `c` shows at end_: a text as XML gives it,
  // converted; a value (ASCII) as shown; a shared text as converted once
  // for all the cells that name it. Their length as shown, and the first
  // character lost; `told` where the cell is not text as typed.
  CellBytesRead Put(const Cell& c, bool& told);
  // The notes on a cell that is not text as typed (`told`), is a formula
  // or lost a character.
  void Tell(const Cell& c, bool told, const CellBytesRead& read, Row& row);
  void NoteOn(const Cell& c, Note& note);
  const char* NumberNote(const Cell& c, std::string_view shown,
                         std::string& note, size_t& stored_at);
  void Keep(Row& row, int column, size_t length);

  const SharedTexts& shared_;
  const std::string& sheet_;
  DateStyles& dates_;
  bool date1904_;
  char* end_ = nullptr;
  unsigned seen_ = 0;  // The columns of the row read so far, a bit each.
  bool told_extra_ = false;
  std::string shown_;  // Room reused from cell to cell.
};

#endif  // STATIONEDIT_CELLFIELD_H_
