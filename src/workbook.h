// The sheet as STATIONS.xlsx: a workbook of one worksheet, "Stations",
// whose row 1 names the columns and whose rows 2 to 513 are the stations,
// one per row, in the columns of the CSV layout (A port, B position, C
// UserId ... L letters). Text cells hold a station's bytes as the
// characters of the same numbers (ISO-8859-1); the format's _xHHHH_ escape
// stands for a control character.

#ifndef STATIONEDIT_WORKBOOK_H_
#define STATIONEDIT_WORKBOOK_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "sheet.h"
#include "text.h"

inline constexpr char kWorkbookFile[] = "STATIONS.xlsx";
inline constexpr std::string_view kWorkbookSheetName = "Stations";

// The header row names the columns, A to L, as kColumns does.
inline constexpr int kHeaderRow = 1;
inline constexpr int kFirstStationRow = 2;
inline constexpr int kLastStationRow = kFirstStationRow + kRecordCount - 1;

// "C14": the cell of `column` (from 0) in `row` (from 1).
std::string CellName(int column, int row);

// What a workbook is allowed to cost: the file, each part unpacked, and the
// texts of its shared-text table. A workbook of 512 stations, as any
// spreadsheet program saves it, needs a fraction of each.
inline constexpr size_t kMaxWorkbookSize = 2 * 1024 * 1024;
inline constexpr size_t kMaxPartSize = 2 * 1024 * 1024;
inline constexpr size_t kMaxSmallPartSize = 256 * 1024;
inline constexpr size_t kMaxSharedTexts = 100000;
// Other worksheets past this many are not looked at for stations: each
// costs the unpacking of its part.
inline constexpr size_t kMaxOtherSheetsLookedAt = 8;

// The parts the export writes; a reader finds the worksheet through the
// relationships, wherever another program put it.
inline constexpr char kContentTypesPart[] = "[Content_Types].xml";
inline constexpr char kRootRelationsPart[] = "_rels/.rels";
inline constexpr char kWorkbookPart[] = "xl/workbook.xml";
inline constexpr char kWorkbookRelationsPart[] = "xl/_rels/workbook.xml.rels";
inline constexpr char kStylesPart[] = "xl/styles.xml";
inline constexpr char kWorksheetPart[] = "xl/worksheets/sheet1.xml";
inline constexpr char kSharedTextsPart[] = "xl/sharedStrings.xml";
inline constexpr char kCustomPropertiesPart[] = "docProps/custom.xml";

// The workbook's base, the STATIONS.DB it was exported from, carried inside
// as a custom document property (which Excel and LibreOffice keep when they
// save): its name, and its value's start before the checksum's eight hex
// digits, "crc32:1a2b3c4d".
inline constexpr char kBaseProperty[] = "StationsBase";
inline constexpr std::string_view kBaseValueStart = "crc32:";

// The namespaces of the parts, as Excel saves them (transitional), and the
// strict versions that a reader takes as the same.
inline constexpr char kSpreadsheetMlNamespace[] =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr char kStrictSpreadsheetMlNamespace[] =
    "http://purl.oclc.org/ooxml/spreadsheetml/main";
inline constexpr char kRelationshipsNamespace[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr char kStrictRelationshipsNamespace[] =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";
inline constexpr char kPackageRelationshipsNamespace[] =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr char kCustomPropertiesNamespace[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
inline constexpr char kPropertyTypesNamespace[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
inline constexpr char kContentTypesNamespace[] =
    "http://schemas.openxmlformats.org/package/2006/content-types";

// The cell formats of the export's styles part, by index.
inline constexpr int kTextStyle = 1;    // Text (@), open for editing.
inline constexpr int kNumberStyle = 2;  // A number, shaded and locked.
inline constexpr int kHeaderStyle = 3;  // Bold text, locked.

// Appends `bytes` as the text of a cell, escaped for XML: each byte as the
// character of its number in UTF-8; a control character that XML cannot
// hold (all below 0x20 but TAB and LF, so CR too) as _xHHHH_, as
// spreadsheet programs write it, and an '_' that would read as the start of
// one as _x005F_; '<', '&', '>' as entities. DEL and the C1 characters are
// characters XML holds, and every reader reads them alike: they stay as
// they are.
void AppendCellText(std::string_view bytes, std::string& xml);

// Whether XML would take `bytes` for white space at either end, which a
// text keeps only with xml:space="preserve".
bool HasOuterSpace(std::string_view bytes);

// The bytes of a cell's text as XML gave it (UTF-8, entities resolved):
// each character of U+0000 to U+00FF as the byte of its number, _xHHHH_
// decoded. A character above U+00FF (or a byte that is not UTF-8) becomes
// '?'; the first such character is returned (0 when there is none).
char32_t CellBytes(std::string_view text, std::string& bytes);

// The same, but only the first `max_bytes` of them, written to `out`: how
// many there are in all, and the first character lost.
struct CellBytesRead {
  size_t length = 0;
  char32_t lost = 0;
};
CellBytesRead CellBytes(std::string_view text, char* out, size_t max_bytes);

// Dates. A number in a cell whose format is a date's or a time's shows a
// date; so does a cell of type "d", whose value is the date as text.

// Whether the built-in number format `id` is a date's or a time's: 14 to
// 22 and 45 to 47.
bool IsDateFormat(int id);

// Whether a number format's code shows a date or a time: a d, m, y, h or s
// outside its quoted texts, its [...] parts (colours, locales, elapsed
// times) and the characters it escapes (\x) or repeats or pads with (*x,
// _x).
bool IsDateFormatCode(std::string_view code);

// What a number in a cell of a date's or a time's format shows:
// "2024-01-02", "2024-01-02 12:30", or "12:30:15" of a time alone (a number
// below 1, in either system). In the
// 1900 date system, 1 is 1900-01-01 and 60 the 1900-02-29 that never was
// (so 61 is 1900-03-01); in the 1904 system, 0 is 1904-01-01. "" for a
// number that is no date (negative, or past 9999-12-31).
std::string DateOfNumber(std::string_view value, bool date1904);

// What a date typed as text (a cell of type "d") shows: "2024-01-02" of
// "2024-01-02T00:00:00Z", "2024-01-02 12:30:00" of "2024-01-02T12:30:00".
std::string DateOfText(std::string_view value);

#endif  // STATIONEDIT_WORKBOOK_H_
