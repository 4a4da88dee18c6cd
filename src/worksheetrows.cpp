// Reading a worksheet's rows: one case per element of a state.

#include "worksheetrows.h"

#include <memory>

#include "workbook.h"

RowsReader::RowsReader(const SharedTexts& shared, const std::string& sheet,
                       DateStyles& dates, bool date1904, Sheet& out,
                       int last_row)
    : cells_(shared, sheet, dates, date1904),
      sheet_(sheet),
      last_row_wanted_(last_row) {
  // The fields' texts live in the sheet; only the pages written are used.
  out.text = std::make_unique_for_overwrite<char[]>(
      (kMaxRowsKept + 1) * kFieldsPerLine * kMaxFieldLength);
  next_row_text_ = out.text.get();
  // The header's after the room of all the rows kept.
  header_text_ =
      next_row_text_ + kMaxRowsKept * kFieldsPerLine * kMaxFieldLength;
  rows_.reserve(kRecordCount + 1);
}

WorkbookStatus RowsReader::Read(PartXml& xml) {
  WorkbookStatus status = xml.Root("worksheet");
  while (status.ok() && !enough_) {
    switch (xml.Next()) {
      case XmlReader::kEnd:
        return status;
      case XmlReader::kError:
        return xml.Fault();
      case XmlReader::kText:
        Text(xml.text());
        break;
      case XmlReader::kStartTag:
        status = Start(xml);
        break;
      case XmlReader::kEndTag:
        status = End(xml);
        break;
    }
  }
  return status;
}

WorkbookStatus RowsReader::Start(PartXml& xml) {
  const std::string_view local = xml.local();
  switch (at_) {
    case At::kWorksheet:
      if (local == "sheetData") {
        at_ = At::kSheetData;
        return WorkbookStatus::Ok();
      }
      break;
    case At::kSheetData:
      if (local == "row") return BeginRow(xml);
      break;
    case At::kRow:
      if (local == "c") return BeginCell(xml);
      break;
    case At::kCell:
      // The first of each; a second one is read no more than any other
      // element.
      if (local == "v" && !cell_.has_value) {
        cell_.has_value = true;
        at_ = At::kValue;
        return WorkbookStatus::Ok();
      }
      if (local == "f" && !cell_.has_formula) {
        cell_.has_formula = true;
        at_ = At::kFormula;
        return WorkbookStatus::Ok();
      }
      if (local == "is" && !cell_.has_inline) {
        cell_.has_inline = true;
        at_ = At::kItem;
        item_.Begin();
        return WorkbookStatus::Ok();
      }
      break;
    case At::kItem:
      item_.Start(local, xml.depth());
      return WorkbookStatus::Ok();
    case At::kValue:
    case At::kFormula:
    case At::kOther:
      break;
  }
  // Any other element is passed over with all it holds.
  if (at_ != At::kOther) {
    around_other_ = at_;
    at_ = At::kOther;
    other_depth_ = xml.depth();
  }
  return WorkbookStatus::Ok();
}

WorkbookStatus RowsReader::End(PartXml& xml) {
  // The depths of the states: <sheetData> 2, <row> 3, <c> 4, its <v>, <f>
  // and <is> 5.
  constexpr int kItemDepth = 5;
  switch (at_) {
    case At::kOther:
      if (xml.depth() == other_depth_) at_ = around_other_;
      break;
    case At::kItem:
      if (xml.depth() == kItemDepth) {
        at_ = At::kCell;
      } else {
        item_.End(xml.depth());
      }
      break;
    case At::kValue:
    case At::kFormula:
      at_ = At::kCell;
      break;
    case At::kCell:
      at_ = At::kRow;
      if (!skip_row_) return cells_.Read(cell_, row_);
      break;
    case At::kRow:
      at_ = At::kSheetData;
      return EndRow();
    case At::kSheetData:
      at_ = At::kWorksheet;
      break;
    case At::kWorksheet:
      break;
  }
  return WorkbookStatus::Ok();
}

void RowsReader::Text(std::string_view text) {
  if (skip_row_) return;
  switch (at_) {
    case At::kValue:
      cell_.value_shown = true;
      if (KeepsValue()) {
        cell_.value_text += text;
        cell_.value = cell_.value_text;
      }
      break;
    case At::kFormula:
      if (cell_.read) cell_.formula += text;
      break;
    case At::kItem:
      if (item_.Holds()) {
        cell_.inline_shown = true;
        if (cell_.read) cell_.inline_text += text;
      }
      break;
    default:
      break;
  }
}

WorkbookStatus RowsReader::BeginRow(PartXml& xml) {
  const std::string_view r = xml.Attribute("r");
  const int number = r.empty() ? last_row_ + 1 : ParseNumber(r);
  if (number < 1) {
    return WorkbookStatus::Refused("a row of " + sheet_ + " has no number");
  }
  if (number > last_row_wanted_) {
    enough_ = true;
    return WorkbookStatus::Ok();
  }
  at_ = At::kRow;
  last_row_ = number;
  last_column_ = -1;
  skip_row_ = rows_.size() == kMaxRowsKept && number != kHeaderRow;
  more_ = more_ || skip_row_;
  row_ = Row();
  row_.number = number;
  row_digits_ = std::to_string(number);
  cells_.NewRow(number == kHeaderRow ? header_text_ : next_row_text_);
  return WorkbookStatus::Ok();
}

WorkbookStatus RowsReader::BeginCell(PartXml& xml) {
  at_ = At::kCell;
  // Its reference, type and format, each an attribute of one letter.
  std::string_view r, type, style;
  for (size_t i = 0; i < xml.attribute_count(); ++i) {
    const std::string_view local = xml.attribute_local(i);
    if (local.size() != 1 || !xml.attribute_plain(i)) continue;
    if (local[0] == 'r') {
      r = xml.attribute_value(i);
    } else if (local[0] == 't') {
      type = xml.attribute_value(i);
    } else if (local[0] == 's') {
      style = xml.attribute_value(i);
    }
  }
  int column = last_column_ + 1, row = row_.number;
  if (!r.empty() && !ParseReference(r, column, row, row_digits_, row_.number)) {
    return WorkbookStatus::Refused("row " + std::to_string(row_.number) +
                                   " of " + sheet_ + " has a cell named " +
                                   Quoted(r) + ", which is no cell reference");
  }
  if (row != row_.number) {
    return WorkbookStatus::Refused("cell " + std::string(r) + " of " + sheet_ +
                                   " is inside row " +
                                   std::to_string(row_.number));
  }
  last_column_ = column;
  cell_.column = column;
  cell_.read = column < kFieldsPerLine;
  cell_.type = TypeOf(type);
  // The format matters only to a number where a text belongs; without an
  // s, a cell has the first.
  cell_.style = cell_.type == CellType::kNumber && column >= kUserIdColumn &&
                        !style.empty()
                    ? ParseIndex(style)
                    : 0;
  cell_.has_value = cell_.has_formula = cell_.has_inline = false;
  cell_.value_shown = cell_.inline_shown = false;
  cell_.value = {};
  // Of another kind than the cell before, nearly always empty.
  if (!cell_.value_text.empty()) cell_.value_text.clear();
  if (!cell_.formula.empty()) cell_.formula.clear();
  if (!cell_.inline_text.empty()) cell_.inline_text.clear();
  // Nearly every cell is <c ...><v>plain</v></c>, read in one step: the
  // same as its events give, at a third of their cost.
  std::string_view value;
  if (xml.PlainChildText("v", value)) {
    cell_.has_value = true;
    cell_.value_shown = !value.empty();
    if (KeepsValue()) cell_.value = value;
    at_ = At::kRow;
    if (!skip_row_) return cells_.Read(cell_, row_);
  }
  return WorkbookStatus::Ok();
}

WorkbookStatus RowsReader::EndRow() {
  if (skip_row_) return WorkbookStatus::Ok();
  if (row_.number == kHeaderRow) {
    if (has_header_) {
      return WorkbookStatus::Refused("row 1 of " + sheet_ + " is there twice");
    }
    header_ = std::move(row_);
    has_header_ = true;
  } else if (row_.has_value) {
    rows_.push_back(std::move(row_));
    next_row_text_ = cells_.end();
  } else {
    // A value right of column L in a row without a station: told of the
    // row, in a note of its own, up to as many rows as are kept.
    for (CellNote& note : row_.notes) {
      if (note.kind != kExtraCells || stray_notes_.size() == kMaxRowsKept) {
        continue;
      }
      note.text = "cell " + CellName(note.column, row_.number) +
                  " holds a value right of column L in a row without a "
                  "station; W reads only columns A to L";
      note.line = note.column = -1;
      note.number = row_.number;
      stray_notes_.push_back(std::move(note));
    }
  }
  return WorkbookStatus::Ok();
}
