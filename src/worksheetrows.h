// The rows of a worksheet: its <sheetData> read a tag at a time, each row
// and cell by its number and reference, each cell handed to a CellReader.

#ifndef STATIONEDIT_WORKSHEETROWS_H_
#define STATIONEDIT_WORKSHEETROWS_H_

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "cellfield.h"
#include "partxml.h"
#include "sheet.h"

// Rows read past this many are only counted: a sheet has 513.
inline constexpr size_t kMaxRowsKept = 2 * kRecordCount;

// A cell reference's column (from 0) and row (from 1), its letters in
// either case as Excel takes them; false if it is none. A reference that
// ends in `row_digits` is of that row, `row_number`.
inline bool ParseReference(std::string_view reference, int& column, int& row,
                           std::string_view row_digits = {},
                           int row_number = 0) {
  // Nearly always a capital letter and the row's own number: compared, a
  // byte at a time, rather than parsed.
  if (reference.size() == row_digits.size() + 1 && reference[0] >= 'A' &&
      reference[0] <= 'Z') {
    size_t i = 1;
    while (i < reference.size() && reference[i] == row_digits[i - 1]) ++i;
    if (i == reference.size()) {
      column = reference[0] - 'A';
      row = row_number;
      return true;
    }
  }
  size_t i = 0;
  long c = 0;
  for (; i < reference.size() && c < 100000; ++i) {
    // A letter in either case, counted from 0.
    const unsigned letter =
        (static_cast<unsigned char>(reference[i]) | 0x20u) - 'a';
    if (letter > 25) break;
    c = c * 26 + letter + 1;
  }
  row = ParseNumber(reference.substr(i));
  if (c == 0 || c >= 100000 || row < 1) return false;
  column = static_cast<int>(c - 1);
  return true;
}

// The worksheet's rows as read: row 1, and the rows with a value in
// columns A to L (the header's and the stations').
class RowsReader {
 public:
  // Reads rows up to `last_row`; their fields' texts go to room in `out`.
  // `sheet` names the worksheet in a refusal; all must outlive the reader.
  RowsReader(const SharedTexts& shared, const std::string& sheet,
             DateStyles& dates, bool date1904, Sheet& out,
             int last_row = INT_MAX);

  // Reads the worksheet of `xml`, up to its end or the first row past the
  // last one wanted.
  WorkbookStatus Read(PartXml& xml);

  // What was read, once Read() is done.
  bool has_header() const { return has_header_; }
  const Row& header() const { return header_; }
  std::vector<Row>& rows() { return rows_; }
  bool more() const { return more_; }
  // Notes of rows without a station.
  std::vector<CellNote>& stray_notes() { return stray_notes_; }

 private:
  // Where the reading is: each state an element of the worksheet, at its
  // depth (the root's children at 2), or one of no interest (kOther).
  enum class At {
    kWorksheet,
    kSheetData,
    kRow,
    kCell,
    kValue,    // A cell's <v>.
    kFormula,  // A cell's <f>.
    kItem,     // A cell's <is>, its inline text.
    kOther,
  };

  WorkbookStatus Start(PartXml& xml);
  WorkbookStatus End(PartXml& xml);
  void Text(std::string_view text);
  WorkbookStatus BeginRow(PartXml& xml);
  WorkbookStatus BeginCell(PartXml& xml);
  WorkbookStatus EndRow();
  // Whether the cell's value is kept: the value of a cell right of column
  // L is only seen, but for the index of a shared text.
  bool KeepsValue() const {
    return cell_.read || cell_.type == CellType::kShared;
  }

  CellReader cells_;
  const std::string& sheet_;
  const int last_row_wanted_;
  At at_ = At::kWorksheet;
  At around_other_ = At::kWorksheet;  // Of kOther: the state around it.
  int other_depth_ = 0;
  bool enough_ = false;  // A row past the last one wanted began.
  StringItem item_;
  char* next_row_text_ = nullptr;  // After the texts of the rows kept.
  char* header_text_ = nullptr;
  std::vector<Row> rows_;
  std::vector<CellNote> stray_notes_;
  Row header_, row_;
  Cell cell_;
  bool has_header_ = false, more_ = false, skip_row_ = false;
  int last_row_ = 0, last_column_ = -1;
  std::string row_digits_;  // The row's number, as its cells' references end.
};

#endif  // STATIONEDIT_WORKSHEETROWS_H_
