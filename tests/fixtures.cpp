// Builds the test station tables.

#include "fixtures.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "crc32.h"
#include "csvwriter.h"
#include "history.h"
#include "import.h"
#include "placement.h"
#include "sheetfile.h"
#include "store/sheetbase.h"
#include "useridcheck.h"
#include "workbook.h"
#include "writestationsdb.h"
#include "writeworkbook.h"
#include "zip.h"

const char kMenu[] =
    "\n\n"
    "         Halvorine\n"
    "    Pellucor Station Database Edit Tool\n"
    "                Version 1.0, 6/28/04 \n"
    "\n"
    "====================Menu Options====================\n"
    "   R = Read STATIONS.DB file to STATIONS.csv file\n"
    "   W = Write STATIONS.csv file to STATIONS.DB file\n"
    "   E = Exit from Menu\n"
    "\n";

std::string FatalStopText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text + "Press any key to continue . . . \n";
}

std::string KeptSheetLine(const std::string& sheet_file, int stations,
                          int number) {
  std::string kept = std::to_string(number);
  // Zeros fill the number to four digits: 12 and "data/STATIONS.csv" give
  // "STATIONS.history/sheet-0012-STATIONS.csv". A number of more digits is not allowed, as 4 -
  // size() is unsigned and would wrap to a huge length. Without a '/' in the name rfind() gives
  // npos, and adding 1 makes it 0, so the whole name is taken.
  kept = "STATIONS.history/sheet-" + std::string(4 - kept.size(), '0') + kept +
         "-" + sheet_file.substr(sheet_file.rfind('/') + 1);
  return "The previous " + sheet_file + " held changes to " +
         std::to_string(stations) + (stations == 1 ? " station" : " stations") +
         " that were never imported; it is kept as " + kept +
         ": stationedit import " + kept + " imports it.\n";
}

std::string FatalStopText(const Status& stop) {
  return FatalStopText(stop.lines());
}

// Index and Port count from 0 here: index 99 gives Port 1, position 35, which a sheet shows as
// port 2. Longer texts are cut without notice, the UserId at 4 bytes and a label at 16. OnLine and
// the other settings are left to the caller.
StationRecord MakeStation(int index, std::string_view user_id,
                          std::string_view label1, std::string_view label2,
                          char bed1, char bed2) {
  StationRecord record;
  record.StationNumber = static_cast<uint16_t>(index);
  record.Port = static_cast<uint8_t>(index / 64);
  record.PortPosition = static_cast<uint8_t>(index % 64);
  std::memcpy(record.UserId, user_id.data(),
              std::min<size_t>(user_id.size(), 4));
  std::memcpy(record.Label1, label1.data(),
              std::min<size_t>(label1.size(), 16));
  std::memcpy(record.Label2, label2.data(),
              std::min<size_t>(label2.size(), 16));
  record.Bed1[0] = bed1;
  record.Bed2[0] = bed2;
  return record;
}

std::string BytesOf(const StationRecord& record) {
  // The record's memory is taken as it stands, so the layout of StationRecord is the layout of the
  // table's bytes.
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

namespace {

const char kIdChars[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Gives the same station for the same i at each call. Characters 2 and 3 of the UserId are i in
// base 62, which makes it unique: 99 is 62 + 37, so "1b"; with '0' in front, as 99 is divisible by
// 3, and 297 % 10 behind, it is "01b7".
StationRecord ValidStation(int i) {
  // UserIds: four characters, unique, some with leading zeros.
  std::string id = {i % 3 == 0 ? '0' : 'W', kIdChars[i / 62], kIdChars[i % 62],
                    kIdChars[(i * 3) % 10]};
  std::string label1 = "ROOM " + std::to_string(100 + i);
  // Every fifth station gets a label of 16 spaces, which SheetLines() writes as a word. The others
  // are shorter than 16 bytes, such as "WING C BED 2" for station 2.
  std::string label2 = i % 5 == 0 ? std::string(16, ' ')
                                  : "WING " + std::string(1, 'A' + i % 4) +
                                        " BED " + std::to_string(i % 7);
  StationRecord record =
      MakeStation(i, id, label1, label2, i % 2 ? 'A' : '1', i % 2 ? 'B' : '2');
  // The settings change at different rates, so neighbouring stations differ and many combinations
  // occur, each value staying within the word tables of SheetLines().
  record.OnLine = static_cast<uint8_t>(i % 2);
  record.Priority = static_cast<uint8_t>(i % 3);
  record.Privacy = static_cast<uint8_t>((i / 2) % 2);
  record.PagingEnabled = static_cast<uint8_t>((i / 3) % 2);
  // The product wraps at 32 bits and its upper half is the mask, which scatters the letters yet
  // repeats from run to run. Station 0 has none; station 1 gets 0x9E37, the letters ABCEFJKLMP.
  record.LetterMask = static_cast<uint16_t>(i * 2654435761u >> 16);
  return record;
}

}  // namespace

std::string ValidDatabase() {
  std::string db;
  for (int i = 0; i < kRecordCount; ++i) db += BytesOf(ValidStation(i));
  return db;
}

std::string ValidSheet() { return SheetLines(kRecordCount); }

// The lines are put together without the exporter, so a mistake there cannot creep into the
// expected text. Station 99 begins "2,35,01b7,ROOM 199": in a sheet the port counts from 1, the
// position from 0.
std::string SheetLines(int count) {
  std::string sheet;
  for (int i = 0; i < count; ++i) {
    const StationRecord r = ValidStation(i);
    sheet += std::to_string(r.Port + 1) + "," + std::to_string(r.PortPosition) +
             "," + std::string(r.UserId, 4) + ",";
    // A label goes out with its full 16 bytes, the NUL bytes behind a short text included; Field()
    // cuts them off again.
    auto label = [](const char* l) {
      std::string s(l, 16);
      if (s == std::string(16, ' ')) return std::string("16CharLabelBlank");
      return s;
    };
    sheet += label(r.Label1) + "," + label(r.Label2) + ",";
    sheet += std::string(1, r.Bed1[0]) + "," + std::string(1, r.Bed2[0]) + ",";
    // The record's values are the indexes, so the order of the words matters: Priority 2 is
    // "priority".
    const char* online[] = {"offline", "online"};
    const char* priority[] = {"routine", "pers attn", "priority"};
    const char* privacy[] = {"non-private", "private"};
    const char* paging[] = {"paging disabled", "paging enabled"};
    sheet += std::string(online[r.OnLine]) + "," + priority[r.Priority] + "," +
             privacy[r.Privacy] + "," + paging[r.PagingEnabled] + ",";
    // Bit 0 is A and bit 15 is P. A mask of 0 leaves the twelfth field empty behind its comma.
    for (int bit = 0; bit < 16; ++bit) {
      if (r.LetterMask & (1u << bit)) sheet += static_cast<char>('A' + bit);
    }
    sheet += "\r\n";
  }
  return sheet;
}

std::vector<std::string> WithBases(std::vector<std::string> names) {
  names.push_back(kHistoryFolder);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> BasesOf(const std::vector<std::string>& sheets) {
  std::vector<std::string> bases;
  for (const std::string& sheet : sheets) bases.push_back(BaseEntryName(sheet));
  std::sort(bases.begin(), bases.end());
  return bases;
}

std::string SampleFile(const std::string& name) {
  // Binary mode keeps "\r\n" as it is on Windows too. A file that cannot be opened gives an empty
  // string, not an error.
  std::ifstream file(std::string(STATIONEDIT_SOURCE_DIR) + "/examples/" + name,
                     std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::vector<std::string> SplitLines(const std::string& sheet) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Only "\r\n" ends a line; a lone "\n" stays inside it. Text after the last "\r\n" counts as a
  // line, but a final "\r\n" adds no empty one: "a\r\nb" and "a\r\nb\r\n" both give "a" and "b".
  for (size_t end; (end = sheet.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(sheet.substr(start, end - start));
  }
  if (start != sheet.size()) lines.push_back(sheet.substr(start));
  return lines;
}

std::string ReplaceLines(
    std::string sheet, const std::vector<std::pair<int, std::string>>& lines) {
  // Replacements are made one after another, so a number counts the lines as the earlier ones left
  // them. The text brings its own "\r\n"; an empty text deletes the line. The line must exist and
  // end in "\r\n", as a failed find() plus 2 wraps round to 1.
  for (const auto& [number, text] : lines) {
    size_t start = 0;
    for (int i = 1; i < number; ++i) start = sheet.find("\r\n", start) + 2;
    size_t end = sheet.find("\r\n", start) + 2;
    sheet.replace(start, end - start, text);
  }
  return sheet;
}

// `sheet` with some columns (counted from 1) of line `number` replaced.
std::string EditLine(const std::string& sheet, int number,
                     const std::map<int, std::string>& columns) {
  std::vector<std::string> fields;
  std::string line = SplitLines(sheet)[number - 1];
  // Splits at each comma without regard to quotes, so a field that an earlier edit gave a comma
  // counts as two. At the last field comma is npos, and substr() takes the rest.
  for (size_t start = 0;;) {
    size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  for (const auto& [column, text] : columns) fields[column - 1] = text;
  std::string edited;
  for (const std::string& field : fields) edited += field + ",";
  // The loop put a comma behind the last field too; it becomes the '\r' of the line end, so "a,b,"
  // turns into "a,b\r".
  edited.back() = '\r';
  return ReplaceLines(sheet, {{number, edited + "\n"}});
}

// A field of ValidSheet(), without the NUL bytes that end a short label.
std::string Field(int number, int column) {
  std::string line = SplitLines(ValidSheet())[number - 1];
  size_t start = 0;
  // Passes column - 1 commas to reach the field. Field(3, 4) is "ROOM 102", without the 8 NUL
  // bytes that fill it to 16.
  for (int i = 1; i < column; ++i) start = line.find(',', start) + 1;
  std::string field = line.substr(start, line.find(',', start) - start);
  return field.substr(0, field.find('\0'));
}

std::string ZipOf(
    const std::vector<std::pair<std::string, std::string>>& parts) {
  ZipWriter zip;
  for (const auto& [name, bytes] : parts) zip.Add(name, bytes);
  return zip.Finish();
}

namespace {

// Lowest byte first, the order zip files use: Le(20, 2) is 14 00 in hex.
std::string Le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

uint32_t Le32(size_t value) { return static_cast<uint32_t>(value); }

}  // namespace

std::string LocalRecord(const RawPart& part) {
  const uint32_t crc = Crc32(0, part.data);
  const uint32_t size = Le32(part.data.size());
  // With a data descriptor the header holds 0 for checksum and sizes, which the multiplication
  // brings about; the real values then follow the data, with or without the optional signature.
  const uint32_t told = part.descriptor ? 0 : 1;
  std::string out =
      Le(kLocalHeaderSignature, 4) + Le(20, 2) +
      Le(part.descriptor ? kDataDescriptorFlag : 0, 2) + Le(kStored, 2) +
      Le(0, 4) + Le(crc * told, 4) + Le(size * told, 4) + Le(size * told, 4) +
      Le(Le32(part.name.size()), 2) + Le(0, 2) + part.name + part.data;
  if (part.descriptor) {
    if (part.signature) out += Le(kDataDescriptorSignature, 4);
    out += Le(crc, 4) + Le(size, 4) + Le(size, 4);
  }
  return out;
}

// Checksum and sizes are the real ones even where the local header holds zeros. The offset is
// where the part's local record begins in the file.
std::string DirectoryRecord(const RawPart& part, size_t offset) {
  const uint32_t size = Le32(part.data.size());
  return Le(kCentralHeaderSignature, 4) + Le(20, 2) + Le(20, 2) +
         Le(part.descriptor ? kDataDescriptorFlag : 0, 2) + Le(kStored, 2) +
         Le(0, 4) + Le(Crc32(0, part.data), 4) + Le(size, 4) + Le(size, 4) +
         Le(Le32(part.name.size()), 2) + Le(0, 2) + Le(0, 2) + Le(0, 2) +
         Le(0, 2) + Le(0, 4) + Le(Le32(offset), 4) + part.name;
}

std::string EndRecord(size_t count, size_t size, size_t offset,
                      const std::string& comment) {
  // The 4 zero bytes are two disk numbers, and the count stands twice, for this disk and for the
  // whole archive.
  return Le(kEndOfDirectorySignature, 4) + Le(0, 4) + Le(Le32(count), 2) +
         Le(Le32(count), 2) + Le(Le32(size), 4) + Le(Le32(offset), 4) +
         Le(Le32(comment.size()), 2) + comment;
}

std::string RawZip(const std::string& body, const std::vector<RawPart>& parts,
                   const std::vector<size_t>& offsets) {
  // The offsets are taken as given, one for each part, and need not match the body; the directory
  // itself starts where the body ends.
  std::string directory;
  for (size_t i = 0; i < parts.size(); ++i) {
    directory += DirectoryRecord(parts[i], offsets[i]);
  }
  return body + directory +
         EndRecord(parts.size(), directory.size(), body.size());
}

std::string RawZip(const std::vector<RawPart>& parts) {
  std::string body;
  std::vector<size_t> offsets;
  for (const RawPart& part : parts) {
    // Taken before the record is added, when the body's size is where it will start. A first part
    // "a" of 2 bytes without descriptor takes 30 + 1 + 2 bytes, so the second starts at 33.
    offsets.push_back(body.size());
    body += LocalRecord(part);
  }
  return RawZip(body, parts, offsets);
}

std::string WorkbookOf(const WorkbookParts& book) {
  const std::string& p = book.prefix;
  const std::string ns =
      "\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  const std::string rel =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // A prefix comes with its colon: "x:" gives elements such as "x:row" and is declared as xmlns:x.
  // Without one the namespace is the default, and the XML means the same.
  const std::string xmlns = p.empty() ? "xmlns=" + ns
                                      : "xmlns:" + p.substr(0, p.size() - 1) +
                                            "=" + ns;
  // A target may start at the package's root ("/xl/book.xml") or be relative to the folder its
  // relationships belong to ("xl/book.xml"); both lead to the same part.
  const std::string root = book.absolute ? "/" : "";
  const std::string folder = book.absolute ? "/xl/" : "";
  std::string sheets, relations;
  std::vector<std::pair<std::string, std::string>> worksheets;
  int id = 0;
  for (const auto& [name, rows] : book.sheets) {
    // The part is named after the sheet: "Stations (2)" in stations2.xml.
    std::string part;
    // Only letters and digits are kept, in lower case, so two sheets whose names differ just in
    // case or punctuation would share one part name.
    for (char c : name) {
      if (std::isalnum(static_cast<unsigned char>(c))) {
        part += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
    }
    part = "worksheets/" + part + ".xml";
    // The id joins the sheet's entry in the workbook to the relationship that says where its part
    // is.
    const std::string rid = "rId" + std::to_string(++id);
    sheets += "<" + p + "sheet name=\"" + name + "\" sheetId=\"" +
              std::to_string(id) + "\" r:id=\"" + rid + "\"/>";
    relations += "<Relationship Id=\"" + rid + "\" Type=\"" + rel +
                 "/worksheet\" Target=\"" + folder + part + "\"/>";
    worksheets.push_back(
        {"xl/" + part, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + p +
                           "worksheet " + xmlns + "><" + p + "sheetData>" +
                           rows + "</" + p + "sheetData></" + p +
                           "worksheet>"});
  }
  // Takes the next id after the sheets. The part has an unusual name, texts.xml, so it is found
  // through its relationship and not by a customary name.
  if (!book.shared.empty()) {
    relations += "<Relationship Id=\"rId" + std::to_string(++id) +
                 "\" Type=\"" + rel + "/sharedStrings\" Target=\"" + folder +
                 "texts.xml\"/>";
  }
  if (!book.styles.empty()) {
    relations += "<Relationship Id=\"rId" + std::to_string(++id) +
                 "\" Type=\"" + rel + "/styles\" Target=\"" + folder +
                 "formats.xml\"/>";
  }
  std::vector<std::pair<std::string, std::string>> parts = {
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
       "relationships\"><Relationship Id=\"rId7\" Type=\"" +
           rel + "/officeDocument\" Target=\"" + root +
           "xl/book.xml\"/>"
           "</Relationships>"},
      {"xl/book.xml",
       "<" + p + "workbook " + xmlns + " xmlns:r=\"" + rel + "\">" +
           (book.properties.empty()
                ? ""
                : "<" + p + "workbookPr " + book.properties + "/>") +
           "<" + p + "sheets>" + sheets + "</" + p + "sheets></" + p +
           "workbook>"},
      {"xl/_rels/book.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
       "relationships\">" +
           relations + "</Relationships>"},
  };
  parts.insert(parts.end(), worksheets.begin(), worksheets.end());
  // The same condition as for the relationship above, so that it does not point to a part that is
  // not there.
  if (!book.shared.empty()) {
    parts.push_back({"xl/texts.xml", "<" + p + "sst " + xmlns + ">" +
                                         book.shared + "</" + p + "sst>"});
  }
  if (!book.styles.empty()) {
    parts.push_back({"xl/formats.xml", "<" + p + "styleSheet " + xmlns + ">" +
                                           book.styles + "</" + p +
                                           "styleSheet>"});
  }
  return ZipOf(parts);
}

std::string WorkbookWith(const std::string& rows, const std::string& shared,
                         const std::string& prefix, bool absolute) {
  WorkbookParts book;
  // The stations come second, behind an empty sheet, so a reader that takes the first sheet
  // without looking at names finds nothing.
  book.sheets = {{"Notes", ""}, {"Stations", rows}};
  book.shared = shared;
  book.prefix = prefix;
  book.absolute = absolute;
  return WorkbookOf(book);
}

namespace {

std::string InlineCell(const std::string& p, const std::string& reference,
                       const std::string& bytes) {
  // The text sits in the cell itself and needs no shared strings. Without xml:space="preserve" a
  // program may drop spaces at its ends, and with them a label of 16 spaces.
  std::string xml;
  AppendCellText(bytes, xml);
  return "<" + p + "c r=\"" + reference + "\" t=\"inlineStr\"><" + p + "is><" +
         p + "t xml:space=\"preserve\">" + xml + "</" + p + "t></" + p +
         "is></" + p + "c>";
}

}  // namespace

std::string HeaderRowXml(const std::string& p, int row) {
  std::string xml = "<" + p + "row r=\"" + std::to_string(row) + "\">";
  for (int column = 0; column < kFieldsPerLine; ++column) {
    xml += InlineCell(p, CellName(column, row),
                      std::string(kColumns[column].name));
  }
  return xml + "</" + p + "row>";
}

std::string TextRowXml(int row, const std::string& text) {
  return "<row r=\"" + std::to_string(row) + "\">" +
         InlineCell("", CellName(0, row), text) + "</row>";
}

std::string StationRowXml(int row, const std::vector<std::string>& fields,
                          const std::string& p) {
  std::string xml = "<" + p + "row r=\"" + std::to_string(row) + "\">";
  for (int column = 0; column < static_cast<int>(fields.size()); ++column) {
    const std::string& field = fields[static_cast<size_t>(column)];
    // Port and position become numbers; from the UserId on the cells are text, so "0068" keeps its
    // zeros. An empty text field gets no cell, so cells must be told apart by reference, not by
    // counting.
    if (column < kUserIdColumn) {
      xml += "<" + p + "c r=\"" + CellName(column, row) + "\"><" + p + "v>" +
             field + "</" + p + "v></" + p + "c>";
    } else if (!field.empty()) {
      xml += InlineCell(p, CellName(column, row), field);
    }
  }
  return xml + "</" + p + "row>";
}

std::string StationRowXml(int row, const std::string& line,
                          const std::string& p) {
  std::vector<std::string> fields;
  size_t start = 0;
  // The last field takes the rest of the line, commas included. The line needs a comma behind each
  // earlier field: where one lacks, end is npos and start wraps to 0.
  for (int column = 0; column < kFieldsPerLine; ++column) {
    const size_t end = column + 1 < kFieldsPerLine ? line.find(',', start)
                                                   : line.size();
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return StationRowXml(row, fields, p);
}

std::string WithCell(std::string xml, const std::string& reference,
                     const std::string& cell) {
  // The closing quote keeps "A2" from matching "A20". The cell has to be there and carry no
  // prefix. It ends with its own tag if that closes with "/>", otherwise behind "</c>", which is 4
  // characters long.
  const size_t start = xml.find("<c r=\"" + reference + "\"");
  const size_t tag_end = xml.find('>', start);
  const size_t end =
      xml[tag_end - 1] == '/' ? tag_end + 1 : xml.find("</c>", start) + 4;
  xml.replace(start, end - start, cell);
  return xml;
}

std::string ValidRowsXml() {
  std::string xml = HeaderRowXml();
  // Row 1 is the header, so line n of the sheet stands in row n + 1 and the last station in row
  // 513.
  int row = 2;
  for (const std::string& line : SplitLines(ValidSheet())) {
    xml += StationRowXml(row++, line);
  }
  return xml;
}

std::string RenderLine(const StationRecord& record) {
  char line[kMaxLineSize];
  // The inner call fills the buffer and returns the length; as an argument it is finished before
  // the string copies the bytes.
  return std::string(line, RenderLine(record, line));
}

void ExportStations(std::string_view db, std::string& csv,
                    std::ostream& console) {
  CsvWriter writer;
  ExportStations(db, writer, console);
  csv = writer.Finish();
}

void ExportWorkbook(std::string_view db, std::string& xlsx,
                    std::ostream& console) {
  // The writer wants the checksum of the table, so it must be taken from the same db that is
  // exported next.
  WorkbookWriter writer(Crc32(0, db));
  ExportStations(db, writer, console);
  xlsx = writer.Finish();
}

void ImportStations(const Sheet& sheet, std::string& db, ImportReport& report) {
  const Import import = ImportSheet(sheet);
  // Appended, not assigned: what db held before stays in front of the table.
  db += import.db;
  TellRecords(import, report);
}

Status UserIdCheck(const Sheet& sheet) {
  // The check works on what an import finds out, so the whole import runs first, though its table
  // is not used here.
  const Import import = ImportSheet(sheet);
  return UserIdCheck(sheet, import.placement, import.typed, import.written);
}

ZipFault Extract(const ZipReader& zip, std::string_view name, size_t max_size,
                 std::string& out) {
  UnpackedPart part;
  ZipFault fault = zip.Extract(name, max_size, part);
  // Copied, because part ends with this function. It happens on a fault too, so out does not keep
  // its old content.
  out.assign(part.view());
  return fault;
}
