// Reading a sheet file, CSV or workbook, by its name.

#include "loadsheet.h"

#include <memory>

#include "readworkbook.h"
#include "workbook.h"

SheetLoad LoadSheet(const std::string& name, Sheet& sheet, FileProblem* why) {
  if (IsWorkbookName(name)) {
    // A workbook is read whole, but never more of it than one byte past
    // what a workbook of stations can be, which the reader refuses.
    std::string bytes;
    switch (ReadFilePrefix(name, bytes, kMaxWorkbookSize + 1, why)) {
      case ReadResult::kCannotOpen:
        return SheetLoad::kCannotOpen;
      case ReadResult::kCannotRead:
        return SheetLoad::kCannotRead;
      case ReadResult::kRead:
        break;
    }
    sheet = ReadWorkbook(bytes);
    sheet.file = name;
    return SheetLoad::kRead;
  }
  std::unique_ptr<ByteSource> in = OpenInput(name, why);
  if (in == nullptr) return SheetLoad::kCannotOpen;
  sheet = ReadSheet(*in);
  sheet.file = name;
  return sheet.read_error ? SheetLoad::kCannotRead : SheetLoad::kRead;
}
