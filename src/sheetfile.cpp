// Sheet files: the format by the name, and its reader or writer.

#include "sheetfile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "crc32.h"
#include "csvreader.h"
#include "csvwriter.h"
#include "readworkbook.h"
#include "workbook.h"
#include "writeworkbook.h"

bool IsWorkbookName(std::string_view file_name) {
  constexpr std::string_view kEnd = ".xlsx";
  return file_name.size() >= kEnd.size() &&
         SameIgnoringCase(file_name.substr(file_name.size() - kEnd.size()),
                          kEnd);
}

std::string_view SheetKind(std::string_view file_name) {
  return IsWorkbookName(file_name) ? ".xlsx" : ".csv";
}

ReadResult LoadSheet(const std::string& name, Sheet& sheet, FileProblem* why) {
  if (IsWorkbookName(name)) {
    // A workbook is read whole, but never more of it than one byte past
    // what a workbook of stations can be, which the reader refuses.
    FileBytes bytes;
    const ReadResult result =
        ReadFilePrefix(name, bytes, kMaxWorkbookSize + 1, why);
    if (result != ReadResult::kRead) return result;
    sheet = ReadWorkbook(bytes.view());
  } else {
    std::unique_ptr<ByteSource> in = OpenInput(name, why);
    if (in == nullptr) return ReadResult::kCannotOpen;
    sheet = ReadCsv(*in, name);
  }
  sheet.file = name;
  return sheet.read_error ? ReadResult::kCannotRead : ReadResult::kRead;
}

void ExportStations(std::string_view db, SheetWriter& writer,
                    std::ostream& console) {
  StationRecord record;
  for (int index = 0; index < kRecordCount; ++index) {
    const size_t size = std::min<size_t>(db.size(), kRecordSize);
    if (size > 0) std::memcpy(static_cast<void*>(&record), db.data(), size);
    db.remove_prefix(size);
    console << '.';
    writer.Add(record);
  }
}

namespace {

// A workbook carries the checksum `crc` of the database it is made of.
std::unique_ptr<SheetWriter> WriterFor(std::string_view name, uint32_t crc) {
  if (IsWorkbookName(name)) return std::make_unique<WorkbookWriter>(crc);
  return std::make_unique<CsvWriter>();
}

}  // namespace

std::string SheetBytes(const std::string& name, std::string_view db,
                       std::ostream& marks, uint32_t* base_crc) {
  const uint32_t crc = IsWorkbookName(name) ? Crc32(0, db) : 0;
  if (base_crc != nullptr) *base_crc = crc;
  std::unique_ptr<SheetWriter> writer = WriterFor(name, crc);
  ExportStations(db, *writer, marks);
  return writer->Finish();
}

Sheet ParseSheet(const std::string& name, std::string_view bytes) {
  Sheet sheet =
      IsWorkbookName(name) ? ReadWorkbook(bytes) : ReadCsv(bytes, name);
  sheet.file = name;
  return sheet;
}
