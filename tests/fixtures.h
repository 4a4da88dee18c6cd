// Station tables for the tests: records, whole databases and sheets.

#ifndef STATIONEDIT_TESTS_FIXTURES_H_
#define STATIONEDIT_TESTS_FIXTURES_H_

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fieldrules.h"
#include "sheet.h"
#include "stationrecord.h"
#include "status.h"
#include "zip.h"

// A record with the given character fields (copied byte for byte) and the
// place of station `index`; every status is 0 and no letter is set.
StationRecord MakeStation(int index, std::string_view user_id,
                          std::string_view label1, std::string_view label2,
                          char bed1, char bed2);

// Each conversion of the menu: its name (also its command), its key, the
// file it reads, the file it replaces, and the line with which it wipes.
struct Conversion {
  const char* name;
  const char* key;
  const char* input;
  const char* output;
  const char* wipe_message;
};
inline constexpr Conversion kExport = {"export", "R", "STATIONS.DB",
                                       "STATIONS.csv",
                                       "Wiping the pre-existing .csv file."};
inline constexpr Conversion kImport = {"import", "W", "STATIONS.csv",
                                       "STATIONS.DB",
                                       "Wiping the pre-existing binary file."};
inline constexpr Conversion kConversions[] = {kExport, kImport};

// The banner and menu, with the two line ends before them.
extern const char kMenu[];

// What a fatal stop with these lines shows, its pause prompt included.
std::string FatalStopText(const std::vector<std::string>& lines);
std::string FatalStopText(const Status& stop);

// The line of an export that keeps the sheet it replaces, whose
// `stations` stations differ from the new sheet's, in the history as its
// kept sheet `number`.
std::string KeptSheetLine(const std::string& sheet_file, int stations,
                          int number = 1);

// The bytes of a record.
std::string BytesOf(const StationRecord& record);

// A complete database of 512 valid stations with unique UserIds, varied
// labels, beds, statuses and letter sets: what an import of
// ValidSheet() gives.
std::string ValidDatabase();

// The sheet an export of ValidDatabase() gives.
std::string ValidSheet();

// The first `count` lines of ValidSheet().
std::string SheetLines(int count);

// `sheet` with some of its lines, numbered from 1, replaced by other text
// (which brings its own line end, or none).
std::string ReplaceLines(std::string sheet,
                         const std::vector<std::pair<int, std::string>>& lines);

// `sheet` with some columns (counted from 1) of line `number` replaced.
std::string EditLine(const std::string& sheet, int number,
                     const std::map<int, std::string>& columns);

// A field of ValidSheet(), without the NUL bytes that end a short label.
std::string Field(int number, int column);

// The names of a folder where an export or import of each of `sheets` was
// done and changed nothing else: `names` and the history, which holds the
// sheets' bases alone (sorted).
std::vector<std::string> WithBases(std::vector<std::string> names);
std::vector<std::string> BasesOf(const std::vector<std::string>& sheets);

// The bytes of a file of the sample installation in examples/.
std::string SampleFile(const std::string& name);

// The lines of a sheet, each without its CR LF.
std::vector<std::string> SplitLines(const std::string& sheet);

// A zip file of these parts (name, bytes), in this order.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& parts);

// A stored part laid out by hand, as other programs (or an attacker) lay
// out theirs.
struct RawPart {
  std::string name, data;
  bool descriptor = false;  // Sizes and CRC after the data, zeros before.
  bool signature = true;    // That record with its signature.
};
// Its local header and data (and record after the data).
std::string LocalRecord(const RawPart& part);
// Its record in the central directory, its local header at `offset`.
std::string DirectoryRecord(const RawPart& part, size_t offset);
// An end record that counts `count` parts in a directory of `size` bytes
// at `offset`, with `comment`.
std::string EndRecord(size_t count, size_t size, size_t offset,
                      const std::string& comment = "");
// A zip of `body` whose directory lists `parts` at `offsets` of it.
std::string RawZip(const std::string& body, const std::vector<RawPart>& parts,
                   const std::vector<size_t>& offsets);
// The parts one after another, as a zip file holds them.
std::string RawZip(const std::vector<RawPart>& parts);

// A workbook as a spreadsheet program might save it: its worksheets (each
// a name and the inside of its <sheetData>, in the workbook's order, in a
// part named after it), the inside of its shared-strings table and of its
// styles part (each only when not empty), and the attributes of its
// <workbookPr> ("date1904=\"1\""). Elements carry the prefix `prefix` ("x:"
// or ""); the relationships' targets are absolute when `absolute`.
struct WorkbookParts {
  std::vector<std::pair<std::string, std::string>> sheets;
  std::string shared, styles, properties, prefix;
  bool absolute = false;
};
std::string WorkbookOf(const WorkbookParts& book);

// A workbook as a spreadsheet program might save it: `rows` is the inside
// of its worksheet "Stations"'s <sheetData>, after an empty sheet "Notes";
// `shared`, `prefix` and `absolute` as WorkbookOf() takes them.
std::string WorkbookWith(const std::string& rows,
                         const std::string& shared = "",
                         const std::string& prefix = "",
                         bool absolute = false);

// Row `row` of a workbook (row 1 where the export writes it) naming the
// columns, as inline strings.
std::string HeaderRowXml(const std::string& prefix = "", int row = 1);

// Row `row` of a workbook holding `text` in cell A, as an inline string.
std::string TextRowXml(int row, const std::string& text);

// Row `row` of a workbook holding the fields of `line` (a line of a CSV
// sheet, without its line end) as inline strings; the port and position as
// numbers.
std::string StationRowXml(int row, const std::string& line,
                          const std::string& prefix = "");
// The same of the fields of a line.
std::string StationRowXml(int row, const std::vector<std::string>& fields,
                          const std::string& prefix = "");

// `xml` (of a worksheet) with its cell of that reference ("C2") replaced by
// `cell`.
std::string WithCell(std::string xml, const std::string& reference,
                     const std::string& cell);

// HeaderRowXml() and a StationRowXml() for each line of ValidSheet().
std::string ValidRowsXml();

// Shorthands for a look at one piece, as the tool itself never needs them:
// a station's line of STATIONS.csv with its CR LF; the CSV sheet or the
// workbook of a database, with the export's progress marks to `console`;
// the import of a sheet placed by PlaceLines(); the duplicate check of a
// sheet placed by PlaceLines().
std::string RenderLine(const StationRecord& record);
void ExportStations(std::string_view db, std::string& csv,
                    std::ostream& console);
void ExportWorkbook(std::string_view db, std::string& xlsx,
                    std::ostream& console);
void ImportStations(const Sheet& sheet, std::string& db, ImportReport& report);
Status UserIdCheck(const Sheet& sheet);
// ZipReader::Extract() of a part's bytes into a string.
ZipFault Extract(const ZipReader& zip, std::string_view name, size_t max_size,
                 std::string& out);

#endif  // STATIONEDIT_TESTS_FIXTURES_H_
