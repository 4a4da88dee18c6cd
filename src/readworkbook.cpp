// Reading STATIONS.xlsx: the rooms put together. The package gives the parts
// and the list of sheets (workbookpackage), the shared texts (sharedtexts)
// and the styles (datestyles) what a cell needs, the rows (worksheetrows)
// hand each cell over to become a field (cellfield); here a worksheet's rows
// become the lines of a sheet, below its header, and the workbook the sheet
// read, with the other worksheets that hold stations. Each part is read as
// it stands, a tag or a text at a time: a worksheet costs the memory of its
// text and of one row, and its depth no stack.

#include "readworkbook.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cellfield.h"
#include "datestyles.h"
#include "filekind.h"
#include "sharedtexts.h"
#include "workbook.h"
#include "workbookpackage.h"
#include "worksheetrows.h"

namespace {

// How messages name the places of a workbook: its rows by their numbers,
// a field by its column's name and its cell.
const PlaceNames kRowNames = {
    .line = "row",
    .lines = "station rows",
    .place_columns = "columns A and B",
    .record = "row",
    .stop_names_file = true,
    .cell = CellName,
    .import_tells_warnings = true,
    .first_number = kFirstStationRow,
    .afresh = "with stationedit export",
    .afresh_names_file = true,
};

// The header may stand in any of the first rows, below a title.
constexpr int kLastHeaderRow = 5;

// Whether a header cell names `column`: its name in any case, spaces
// left out.
bool NamesColumn(std::string_view header, std::string_view column) {
  std::string text;
  for (char c : header) {
    if (c != ' ') text += c;
  }
  return SameIgnoringCase(text, column);
}

// The first column of columns A to L whose cell in `row` does not name it
// as the header does; kFieldsPerLine when each does.
int FirstColumnNotNamed(const Row& row) {
  int column = 0;
  while (column < kFieldsPerLine &&
         NamesColumn(row.fields[column].text, kColumns[column].name)) {
    ++column;
  }
  return column;
}

bool IsHeader(const Row& row) {
  return FirstColumnNotNamed(row) == kFieldsPerLine;
}

// Whether a row reads as a station's: columns A and B hold numbers, as the
// export writes a station's port and position.
bool IsStationRow(const Row& row) {
  return PlaceNumber(row.fields[kPortColumn].text) >= 0 &&
         PlaceNumber(row.fields[kPositionColumn].text) >= 0;
}

// What every worksheet of a workbook is read with.
struct Book {
  const Package& package;
  const SharedTexts& shared;
  DateStyles& dates;
  bool date1904;
};

// The header among the rows read: row 1, or one of the rows below a title,
// where no row above it reads as a station's; its row into `header_row`,
// and the rows up to it taken away from `rows`.
WorkbookStatus TakeHeader(RowsReader& reader, const std::string& sheet_name,
                          int& header_row) {
  std::vector<Row>& rows = reader.rows();
  header_row = kHeaderRow;
  if (reader.has_header() && IsHeader(reader.header())) {
    return WorkbookStatus::Ok();
  }
  size_t at = 0;
  while (at < rows.size() && rows[at].number <= kLastHeaderRow &&
         !IsHeader(rows[at])) {
    ++at;
  }
  if (at == rows.size() || rows[at].number > kLastHeaderRow) {
    if (!reader.has_header()) {
      return WorkbookStatus::Refused(
          sheet_name +
          " has no header row (row 1, naming the columns Port, Position, "
          "UserId ...): export it again");
    }
    const int column = FirstColumnNotNamed(reader.header());
    return WorkbookStatus::Refused(
        "cell " + CellName(column, kHeaderRow) + " of " + sheet_name +
        " holds " + Quoted(reader.header().fields[column].text) +
        " where the header " + std::string(kColumns[column].name) +
        " belongs: the columns are not those of a sheet of stations");
  }
  header_row = rows[at].number;
  int station_row =
      reader.has_header() && IsStationRow(reader.header()) ? kHeaderRow : 0;
  for (size_t i = 0; station_row == 0 && i < at; ++i) {
    if (IsStationRow(rows[i])) station_row = rows[i].number;
  }
  if (station_row != 0) {
    return WorkbookStatus::Refused(
        sheet_name + " has its header in row " + std::to_string(header_row) +
        ", below a station in row " + std::to_string(station_row) +
        ": W reads only the rows below the header; move it to row 1, or "
        "export again");
  }
  rows.erase(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(at) + 1);
  return WorkbookStatus::Ok();
}

// The sheet of the rows read: its lines, their numbers and notes.
WorkbookStatus Assemble(RowsReader& reader, const std::string& sheet_name,
                        Sheet& sheet) {
  // Rows are kept in the order of their numbers, as a spreadsheet program
  // writes them; others are sorted.
  std::vector<Row>& rows = reader.rows();
  const auto by_number = [](const Row& a, const Row& b) {
    return a.number < b.number;
  };
  if (!std::is_sorted(rows.begin(), rows.end(), by_number)) {
    std::stable_sort(rows.begin(), rows.end(), by_number);
  }
  int header_row = kHeaderRow;
  WorkbookStatus status = TakeHeader(reader, sheet_name, header_row);
  if (!status.ok()) return status;
  if (header_row != kHeaderRow) {
    sheet.names.first_number = header_row + 1;
    sheet.notes.push_back({-1, -1, "title rows",
                           "the header is in row " +
                               std::to_string(header_row) + " of " +
                               sheet_name + "; rows above it are not read"});
  }
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].number == rows[i - 1].number) {
      return WorkbookStatus::Refused("row " + std::to_string(rows[i].number) +
                                     " of " + sheet_name + " is there twice");
    }
  }
  for (CellNote& note : reader.stray_notes()) {
    if (note.number > header_row) sheet.notes.push_back(std::move(note));
  }
  sheet.more_lines =
      reader.more() || rows.size() > static_cast<size_t>(kRecordCount);
  sheet.line_count = static_cast<int>(
      std::min(rows.size(), static_cast<size_t>(kRecordCount)));
  // The lines of the rows, then empty ones up to the table's size.
  sheet.lines.reserve(kRecordCount);
  for (int k = 0; k < sheet.line_count; ++k) {
    Row& row = rows[static_cast<size_t>(k)];
    SheetLine& line = sheet.lines.emplace_back();
    line.present = true;
    std::copy(std::begin(row.fields), std::end(row.fields), line.fields);
    sheet.numbers.push_back(row.number);
    for (CellNote& note : row.notes) {
      note.line = k;
      sheet.notes.push_back(std::move(note));
    }
  }
  sheet.lines.resize(kRecordCount);
  return WorkbookStatus::Ok();
}

// The notes on the file as a whole first, in the order told; then those on
// its rows, in theirs.
void OrderNotes(Sheet& sheet) {
  std::stable_partition(
      sheet.notes.begin(), sheet.notes.end(),
      [](const CellNote& note) { return note.line < 0 && note.number == 0; });
}

// The sheet that `why` refuses.
void Refuse(Sheet& sheet, std::string why) {
  sheet = Sheet();
  sheet.file = kWorkbookFile;
  sheet.names = kRowNames;
  sheet.lines.resize(kRecordCount);
  sheet.refusal = std::move(why);
}

// The worksheet `entry`, whose part's XML is `text`, as a sheet.
WorkbookStatus ReadWorksheet(const Book& book, const SheetEntry& entry,
                             std::string_view text, Sheet& sheet) {
  const std::string sheet_name = "its sheet " + Quoted(entry.name);
  sheet.file = kWorkbookFile;  // Its own name, where the caller knows it.
  sheet.names = kRowNames;
  RowsReader reader(book.shared, sheet_name, book.dates, book.date1904, sheet);
  PartXml xml(text, entry.part);
  WorkbookStatus status = reader.Read(xml);
  if (status.ok()) status = Assemble(reader, sheet_name, sheet);
  if (!status.ok()) return status;
  if (entry.hidden) {
    sheet.notes.push_back({-1, -1, "hidden sheet",
                           sheet_name + " is hidden; W reads it all the same"});
  }
  OrderNotes(sheet);
  return WorkbookStatus::Ok();
}

// Whether a worksheet holds stations, by its first rows only: a header in
// one of rows 1 to kLastHeaderRow, or a row that reads as a station's up to
// the row after them. What cannot be read holds none.
bool HoldsStations(const Book& book, const SheetEntry& entry,
                   std::string_view text) {
  const std::string name = "its sheet";
  Sheet rows_read;
  RowsReader reader(book.shared, name, book.dates, book.date1904, rows_read,
                    kLastHeaderRow + 1);
  PartXml xml(text, entry.part);
  (void)reader.Read(xml);  // What was read before a fault counts.
  if (reader.has_header() &&
      (IsHeader(reader.header()) || IsStationRow(reader.header()))) {
    return true;
  }
  return std::any_of(reader.rows().begin(), reader.rows().end(),
                     [](const Row& row) {
                       return IsStationRow(row) ||
                              (row.number <= kLastHeaderRow && IsHeader(row));
                     });
}

// Other worksheets that hold stations, which W does not read: a copy made
// in the spreadsheet program and edited in place of the original. Each is
// told, and read whole into `sheet.others`; only the first so many are
// looked at.
void ReadOthers(const Book& book, const SheetList& list, Sheet& sheet) {
  const SheetEntry& read = list.sheets[list.stations];
  size_t looked_at = 0;
  for (size_t i = 0; i < list.sheets.size(); ++i) {
    const SheetEntry& entry = list.sheets[i];
    if (i == list.stations || entry.part.empty()) continue;
    if (looked_at++ == kMaxOtherSheetsLookedAt) break;
    UnpackedPart text;
    if (!book.package.Unpack(entry.part, kMaxPartSize, text).ok() ||
        !HoldsStations(book, entry, text.view())) {
      continue;
    }
    sheet.notes.push_back(
        {-1, -1, std::string(kUnreadStationsKind),
         "the workbook's sheet " + Quoted(entry.name) +
             " also holds stations, and W does not read it: W reads " +
             Quoted(read.name)});
    OtherSheet& other = sheet.others.emplace_back();
    other.name = entry.name;
    other.sheet = std::make_unique<Sheet>();
    const WorkbookStatus status =
        ReadWorksheet(book, entry, text.view(), *other.sheet);
    if (!status.ok()) Refuse(*other.sheet, status.why());
    other.sheet->source = "the worksheet " + Quoted(entry.name);
  }
}

WorkbookStatus Read(std::string_view bytes, Sheet& sheet) {
  if (bytes.size() > kMaxWorkbookSize) {
    return WorkbookStatus::Refused(
        "it is larger than " +
        std::to_string(kMaxWorkbookSize / (1024 * 1024)) +
        " MiB, far more than a workbook of 512 stations needs (pictures or "
        "other sheets in it?): export it again");
  }
  if (bytes.substr(0, kCompoundFileSignature.size()) ==
      kCompoundFileSignature) {
    return WorkbookStatus::Refused(
        "it is " + std::string(KindName(FileKind::kOldExcel)) +
        ": open it in the spreadsheet program and save it as an Excel "
        "workbook (.xlsx) without a password");
  }
  Package package;
  SheetList list;
  WorkbookStatus status = package.Open(bytes);
  if (status.ok()) status = ReadSheetList(package, list);
  if (!status.ok()) return status;
  if (!list.custom_part.empty()) {
    sheet.carried_base = CarriedBase(package, list.custom_part);
  }
  const SheetEntry& entry = list.sheets[list.stations];
  if (entry.part.empty())
    return WorkbookStatus::Refused("it holds no worksheet");
  SharedTexts shared;
  if (!list.shared_part.empty()) {
    UnpackedPart text;
    status = package.Unpack(list.shared_part, kMaxPartSize, text);
    if (!status.ok()) return status;
    PartXml xml(text.view(), list.shared_part);
    status = shared.Read(xml);
    if (!status.ok()) return status;
  }
  DateStyles dates(package, list.styles_part);
  const Book book{package, shared, dates, list.date1904};
  UnpackedPart text;
  status = package.Unpack(entry.part, kMaxPartSize, text);
  if (status.ok()) status = ReadWorksheet(book, entry, text.view(), sheet);
  if (!status.ok()) return status;
  text = UnpackedPart();
  ReadOthers(book, list, sheet);
  OrderNotes(sheet);
  // Which sheet is read is told where there was a choice.
  if (list.sheets.size() > 1) {
    sheet.source = "the worksheet " + Quoted(entry.name);
  }
  return WorkbookStatus::Ok();
}

}  // namespace

Sheet ReadWorkbook(std::string_view bytes) {
  Sheet sheet;
  const WorkbookStatus status = Read(bytes, sheet);
  if (!status.ok()) Refuse(sheet, status.why());
  return sheet;
}
