// Any bytes as STATIONS.xlsx, as the worksheet or the shared texts of a
// workbook, or as a database exported to a workbook. The reader either
// refuses the file with a reason and no lines, or gives at most 512 lines
// in ascending rows with fields within their bounds, which check and the
// import take without harm; and a database's workbook gives back every
// station that its CSV sheet gives back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "crc32.h"
#include "csvreader.h"
#include "csvwriter.h"
#include "findings.h"
#include "import.h"
#include "placement.h"
#include "readworkbook.h"
#include "sheetfile.h"
#include "workbook.h"
#include "writestationsdb.h"
#include "writeworkbook.h"
#include "zip.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

std::string Imported(const Sheet& sheet) { return ImportSheet(sheet).db; }

// A workbook whose worksheet or shared-text table is `xml`.
std::string Wrapped(std::string_view xml, bool shared) {
  const std::string rel =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string ns =
      std::string(" xmlns=\"") + kSpreadsheetMlNamespace + "\"";
  const std::string sheet =
      shared ? "<worksheet" + ns +
                   "><sheetData><row r=\"1\"><c t=\"s\"><v>0</v></c></row>"
                   "<row><c><v>1</v></c><c><v>0</v></c><c t=\"s\"><v>1</v>"
                   "</c><c t=\"s\"><v>2</v></c></row></sheetData></worksheet>"
             : std::string(xml);
  ZipWriter zip;
  zip.Add("xl/workbook.xml",
          "<workbook" + ns + " xmlns:r=\"" + kRelationshipsNamespace +
              "\"><sheets><sheet name=\"Stations\" r:id=\"a\"/></sheets>"
              "</workbook>");
  zip.Add("xl/_rels/workbook.xml.rels",
          std::string("<Relationships xmlns=\"") +
              kPackageRelationshipsNamespace +
              "\"><Relationship Id=\"a\" Type=\"" + rel +
              "worksheet\" Target=\"s.xml\"/><Relationship Id=\"b\" Type=\"" +
              rel + "sharedStrings\" Target=\"t.xml\"/></Relationships>");
  zip.Add("xl/s.xml", sheet);
  zip.Add("xl/t.xml", shared ? std::string(xml) : "<sst" + ns + "/>");
  return zip.Finish();
}

void CheckSheet(const Sheet& sheet) {
  if (!sheet.refusal.empty()) {
    Check(sheet.line_count == 0 && sheet.notes.empty() &&
          sheet.numbers.empty());
    for (const SheetLine& line : sheet.lines) Check(!line.present);
    Check(SheetFindings(sheet).size() == 1);
    return;
  }
  Check(sheet.names.cell != nullptr);
  Check(sheet.lines.size() == static_cast<size_t>(kRecordCount));
  Check(sheet.line_count >= 0 && sheet.line_count <= kRecordCount);
  Check(sheet.numbers.size() == static_cast<size_t>(sheet.line_count));
  for (int k = 0; k < kRecordCount; ++k) {
    const SheetLine& line = sheet.lines[k];
    Check(line.present == (k < sheet.line_count));
    if (k > 0 && k < sheet.line_count)
      Check(sheet.numbers[k] > sheet.numbers[k - 1]);
    if (k < sheet.line_count) Check(sheet.numbers[k] > kHeaderRow);
    for (const SheetField& field : line.fields) {
      Check(field.text.size() == std::min(field.length, kMaxFieldLength));
    }
  }
  for (const CellNote& note : sheet.notes) {
    // A note on a cell of a station row, or on a row without a station or
    // the whole file.
    Check(note.line < 0 ? note.column < 0 && note.number >= 0
                        : note.line < sheet.line_count && note.column >= 0);
    Check(!note.text.empty() && !note.kind.empty());
    // What W stores goes within the text, and only of a field it stores.
    Check(note.stored_at == std::string::npos ||
          (note.stored_at <= note.text.size() && note.line >= 0 &&
           note.column >= kUserIdColumn && note.column < kFieldsPerLine));
  }
  SheetFindings(sheet);
  Check(Imported(sheet).size() == kDatabaseSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1,
                               size - 1);
  switch (data[0] % 4) {
    case 0:
      CheckSheet(ReadWorkbook(input));
      break;
    case 1:
      CheckSheet(ReadWorkbook(Wrapped(input, false)));
      break;
    case 2:
      CheckSheet(ReadWorkbook(Wrapped(input, true)));
      break;
    default: {
      std::string db(input.substr(0, kDatabaseSize));
      db.resize(kDatabaseSize, '\0');
      std::ostringstream console;
      CsvWriter csv_writer;
      WorkbookWriter workbook_writer(Crc32(0, db));
      ExportStations(db, csv_writer, console);
      ExportStations(db, workbook_writer, console);
      const std::string csv = csv_writer.Finish();
      const std::string xlsx = workbook_writer.Finish();
      const Sheet sheet = ReadWorkbook(xlsx);
      Check(sheet.refusal.empty() && sheet.notes.empty());
      Check(sheet.line_count == kRecordCount);
      // It carries the database it was made of as its base.
      Check(sheet.carried_base == Crc32(0, db));
      const std::string via_csv = Imported(ReadCsv(csv));
      const std::string via_workbook = Imported(sheet);
      for (int index = 0; index < kRecordCount; ++index) {
        const size_t at = size_t{kRecordSize} * index;
        if (std::memcmp(via_csv.data() + at, db.data() + at, kRecordSize) ==
            0) {
          Check(std::memcmp(via_workbook.data() + at, db.data() + at,
                            kRecordSize) == 0);
        }
      }
    }
  }
  return 0;
}
