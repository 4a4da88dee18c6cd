// Writing STATIONS.xlsx: the smallest set of parts that spreadsheet
// programs open without a complaint, with text cells, a frozen header and
// drop-down lists.

#include "writeworkbook.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>

#include "stationrecord.h"

namespace {

constexpr char kDeclaration[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

std::string ContentTypes() {
  return std::string(kDeclaration) + "<Types xmlns=\"" +
         kContentTypesNamespace +
         "\">"
         "<Default Extension=\"rels\" ContentType=\"application/"
         "vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/" +
         kWorkbookPart +
         "\" ContentType=\"application/vnd.openxmlformats-officedocument."
         "spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/" +
         kWorksheetPart +
         "\" ContentType=\"application/vnd.openxmlformats-officedocument."
         "spreadsheetml.worksheet+xml\"/>"
         "<Override PartName=\"/" +
         kStylesPart +
         "\" ContentType=\"application/vnd.openxmlformats-officedocument."
         "spreadsheetml.styles+xml\"/>"
         "<Override PartName=\"/" +
         kSharedTextsPart +
         "\" ContentType=\"application/vnd.openxmlformats-officedocument."
         "spreadsheetml.sharedStrings+xml\"/>"
         "</Types>";
}

std::string Relationship(const char* id, const char* type,
                         std::string_view target) {
  return std::string("<Relationship Id=\"") + id + "\" Type=\"" +
         kRelationshipsNamespace + "/" + type + "\" Target=\"" +
         std::string(target) + "\"/>";
}

std::string Relationships(const std::string& inner) {
  return std::string(kDeclaration) + "<Relationships xmlns=\"" +
         kPackageRelationshipsNamespace + "\">" + inner + "</Relationships>";
}

std::string Workbook() {
  return std::string(kDeclaration) + "<workbook xmlns=\"" +
         kSpreadsheetMlNamespace + "\" xmlns:r=\"" + kRelationshipsNamespace +
         "\"><bookViews><workbookView/></bookViews><sheets><sheet name=\"" +
         std::string(kWorkbookSheetName) +
         "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
}

// Formats 0 (general), kTextStyle, kNumberStyle, kHeaderStyle.
std::string Styles() {
  static_assert(kTextStyle == 1 && kNumberStyle == 2 && kHeaderStyle == 3);
  return std::string(kDeclaration) + "<styleSheet xmlns=\"" +
         kSpreadsheetMlNamespace +
         "\">"
         "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/>"
         "</font><font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font>"
         "</fonts>"
         "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill>"
         "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFD9D9D9\"/>"
         "<bgColor indexed=\"64\"/></patternFill></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/>"
         "<diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
         "fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"4\">"
         "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
         "xfId=\"0\"/>"
         // Text, the number format "@" (49), open for editing.
         "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
         "xfId=\"0\" applyNumberFormat=\"1\" applyProtection=\"1\">"
         "<protection locked=\"0\"/></xf>"
         // A number that is not to be edited: shaded and locked.
         "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"2\" borderId=\"0\" "
         "xfId=\"0\" applyFill=\"1\" applyProtection=\"1\">"
         "<protection locked=\"1\"/></xf>"
         // The header: bold text on the shade, locked.
         "<xf numFmtId=\"49\" fontId=\"1\" fillId=\"2\" borderId=\"0\" "
         "xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\" applyFill=\"1\"/>"
         "</cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
         "builtinId=\"0\"/></cellStyles>"
         "</styleSheet>";
}

// The cells of columns `first` to `last` below the header, "H2:H513".
std::string StationCells(int first, int last) {
  return CellName(first, kFirstStationRow) + ":" +
         CellName(last, kLastStationRow);
}

std::string TokenList(const StatusTokens& tokens) {
  std::string list;
  for (int i = 0; i < tokens.count; ++i) {
    if (i > 0) list += ',';
    list += tokens.tokens[i];
  }
  return list;
}

// Drop-down lists for the tokens, and a hint for each other column that is
// typed in.
std::string Validations() {
  struct Hint {
    int first, last;
    const char* title;
    const char* prompt;
  };
  const Hint hints[] = {
      {kUserIdColumn, kUserIdColumn, "UserId", "4 letters or digits"},
      {kLabel1Column, kLabel2Column, "Label", "up to 16 characters"},
      {kBed1Column, kBed2Column, "Bed", "one letter or digit"},
      {kLetterColumn, kLetterColumn, "Letters",
       "letters A to P, each at most once, such as ACP"},
  };
  struct List {
    int column;
    const StatusTokens& tokens;
  };
  const List lists[] = {{kOnLineColumn, kOnLineTokens},
                        {kPriorityColumn, kPriorityTokens},
                        {kPrivacyColumn, kPrivacyTokens},
                        {kPagingColumn, kPagingTokens}};
  std::string xml = "<dataValidations count=\"" +
                    std::to_string(std::size(hints) + std::size(lists)) + "\">";
  for (const Hint& hint : hints) {
    const std::string cells = StationCells(hint.first, hint.last);
    xml += std::string("<dataValidation allowBlank=\"1\" "
                       "showInputMessage=\"1\" promptTitle=\"") +
           hint.title + "\" prompt=\"" + hint.prompt + "\" sqref=\"" + cells +
           "\"/>";
  }
  for (const List& list : lists) {
    xml +=
        "<dataValidation type=\"list\" allowBlank=\"1\" "
        "showInputMessage=\"1\" showErrorMessage=\"1\" promptTitle=\"" +
        std::string(kColumns[list.column].name) + "\" prompt=\"one of " +
        TokenList(list.tokens) + "\" sqref=\"" +
        StationCells(list.column, list.column) + "\"><formula1>\"" +
        TokenList(list.tokens) + "\"</formula1></dataValidation>";
  }
  return xml + "</dataValidations>";
}

// What the worksheet holds before its rows: its size, the frozen panes,
// the columns' formats; the header row's cells are added by the writer.
std::string WorksheetStart() {
  // Widths in characters: the numbers, UserId, labels, beds, tokens,
  // letters.
  constexpr int kWidths[kFieldsPerLine] = {7, 9, 9, 19, 19, 6, 6, 17, 11, 13, 17, 18};
  std::string xml = std::string(kDeclaration) + "<worksheet xmlns=\"" +
                    kSpreadsheetMlNamespace + "\" xmlns:r=\"" +
                    kRelationshipsNamespace + "\">";
  xml += "<dimension ref=\"A1:" +
         CellName(kFieldsPerLine - 1, kLastStationRow) +
         "\"/>";
  // The header row and the two columns that name the station stay in view.
  const std::string first_edited = CellName(kUserIdColumn, kFirstStationRow);
  xml += "<sheetViews><sheetView workbookViewId=\"0\"><pane xSplit=\"2\" "
         "ySplit=\"1\" topLeftCell=\"" + first_edited +
         "\" activePane=\"bottomRight\" state=\"frozen\"/><selection "
         "pane=\"topRight\"/><selection pane=\"bottomLeft\"/><selection "
         "pane=\"bottomRight\" activeCell=\"" + first_edited + "\" sqref=\"" +
         first_edited + "\"/></sheetView></sheetViews>";
  // Whole columns take their cells' format, so a cell typed anew is text.
  xml += "<cols>";
  for (int column = 0; column < kFieldsPerLine; ++column) {
    const int style = column < kUserIdColumn ? kNumberStyle : kTextStyle;
    xml += "<col min=\"" + std::to_string(column + 1) + "\" max=\"" +
           std::to_string(column + 1) + "\" width=\"" +
           std::to_string(kWidths[column]) + "\" style=\"" +
           std::to_string(style) + "\" customWidth=\"1\"/>";
  }
  return xml + "</cols><sheetData>";
}

// What follows the rows: the protection, the lists and hints, the margins.
std::string WorksheetEnd() {
  // Port and position are locked; the sheet can be unprotected without a
  // password, and its columns formatted while it is protected.
  return "</sheetData>"
         "<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\" "
         "formatColumns=\"0\" sort=\"0\" autoFilter=\"0\"/>" +
         Validations() +
         "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
         "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
}

// The worksheet goes to the zip in pieces of about this size.
constexpr size_t kPiece = 16 * 1024;

}  // namespace

size_t WorkbookWriter::TextHash::operator()(std::string_view text) const {
  return std::hash<std::string_view>()(text);
}

// The base the workbook carries, as a custom document property.
std::string CustomProperties(uint32_t base_crc) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(base_crc));
  return std::string(kDeclaration) + "<Properties xmlns=\"" +
         kCustomPropertiesNamespace + "\" xmlns:vt=\"" +
         kPropertyTypesNamespace +
         "\"><property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" "
         "pid=\"2\" name=\"" +
         kBaseProperty + "\"><vt:lpwstr>" + std::string(kBaseValueStart) + crc +
         "</vt:lpwstr></property></Properties>";
}

WorkbookWriter::WorkbookWriter(uint32_t base_crc) {
  zip_.Add(kContentTypesPart, ContentTypes());
  zip_.Add(kRootRelationsPart,
           Relationships(Relationship("rId1", "officeDocument", kWorkbookPart) +
                         Relationship("rId2", "custom-properties",
                                      kCustomPropertiesPart)));
  zip_.Add(kCustomPropertiesPart, CustomProperties(base_crc));
  zip_.Add(kWorkbookPart, Workbook());
  const auto in_folder = [](std::string_view part) {
    const std::string_view workbook_folder = "xl/";
    return part.substr(workbook_folder.size());
  };
  zip_.Add(kWorkbookRelationsPart,
           Relationships(
               Relationship("rId1", "worksheet", in_folder(kWorksheetPart)) +
               Relationship("rId2", "styles", in_folder(kStylesPart)) +
               Relationship("rId3", "sharedStrings",
                            in_folder(kSharedTextsPart))));
  zip_.Add(kStylesPart, Styles());
  zip_.Begin(kWorksheetPart);
  xml_.reserve(2 * kPiece);
  xml_ = WorksheetStart() + "<row r=\"1\">";
  for (int column = 0; column < kFieldsPerLine; ++column) {
    AddTextCell(CellName(column, kHeaderRow), kHeaderStyle,
                kColumns[column].name);
  }
  xml_ += "</row>";
}

void WorkbookWriter::AddTextCell(std::string_view reference, int style,
                                 std::string_view bytes) {
  xml_ += "<c r=\"";
  xml_ += reference;
  xml_ += "\" s=\"";
  xml_ += static_cast<char>('0' + style);
  if (bytes.empty()) {
    xml_ += "\"/>";
    return;
  }
  // The text goes to the shared texts once, however many cells hold it.
  auto found = shared_.find(bytes);
  if (found == shared_.end()) {
    found = shared_.emplace(std::string(bytes), shared_.size()).first;
    // Spaces at either end are kept by xml:space="preserve".
    shared_xml_ += HasOuterSpace(bytes) ? "<si><t xml:space=\"preserve\">"
                                        : "<si><t>";
    AppendCellText(bytes, shared_xml_);
    shared_xml_ += "</t></si>";
  }
  ++shared_uses_;
  char index[16];
  const auto [end, ignored] =
      std::to_chars(index, index + sizeof index, found->second);
  xml_ += "\" t=\"s\"><v>";
  xml_.append(index, end);
  xml_ += "</v></c>";
}

void WorkbookWriter::Add(const StationRecord& record) {
  // A cell's reference is its column's letter and the row's number.
  static_assert(kFieldsPerLine <= 26);
  char reference[8];
  const std::string row = std::to_string(row_++);
  std::memcpy(reference + 1, row.data(), row.size());
  const std::string_view cell(reference, row.size() + 1);
  xml_ += "<row r=\"";
  xml_ += row;
  xml_ += "\">";
  char field[kMaxFieldSize];
  for (int column = 0; column < kFieldsPerLine; ++column) {
    reference[0] = static_cast<char>('A' + column);
    std::string_view text = RenderField(record, column, field);
    if (column < kUserIdColumn) {
      xml_ += "<c r=\"";
      xml_ += cell;
      xml_ += "\" s=\"";
      xml_ += static_cast<char>('0' + kNumberStyle);
      xml_ += "\"><v>";
      xml_ += text;
      xml_ += "</v></c>";
      continue;
    }
    if (column == kLabel1Column || column == kLabel2Column) {
      // The import pads a label with NULs: those it ends with need no
      // writing, and most readers would show them as escapes.
      while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    }
    AddTextCell(cell, kTextStyle, text);
  }
  xml_ += "</row>";
  if (xml_.size() >= kPiece) {
    zip_.Write(xml_);
    xml_.clear();
  }
}

std::string WorkbookWriter::Finish() {
  xml_ += WorksheetEnd();
  zip_.Write(xml_);
  xml_.clear();
  zip_.End();
  zip_.Add(kSharedTextsPart,
           std::string(kDeclaration) + "<sst xmlns=\"" +
               kSpreadsheetMlNamespace + "\" count=\"" +
               std::to_string(shared_uses_) + "\" uniqueCount=\"" +
               std::to_string(shared_.size()) + "\">" + shared_xml_ + "</sst>");
  return zip_.Finish();
}
