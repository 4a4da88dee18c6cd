// What a file is, by its first bytes and its zip parts.

#include "filekind.h"

// Sorts a file by its leading bytes, looking at part names only when those bytes mark a zip, and
// words the result for messages; a zip holding both parts tested here counts as Excel.
FileKind KindOfZip(const ZipReader& zip) {
  if (zip.Has("xl/workbook.xml")) return FileKind::kExcelWorkbook;
  // Every OpenDocument file names its kind in this part, its first.
  if (zip.Has("mimetype")) return FileKind::kOpenDocument;
  return FileKind::kOtherZip;
}

FileKind KindOfFile(std::string_view start, std::string_view whole) {
  if (StartsAsZip(start)) {
    ZipReader zip;
    // A zip start that will not open still counts as a zip; the tests below are not tried.
    if (!zip.Open(whole).ok()) return FileKind::kOtherZip;
    return KindOfZip(zip);
  }
  if (start.substr(0, kCompoundFileSignature.size()) ==
      kCompoundFileSignature) {
    return FileKind::kOldExcel;
  }
  // With no byte order mark, "ST" stored as 53 00 54 00 passes, while four zero bytes fail on the
  // first.
  if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF" ||
      (start.size() >= 4 && start[1] == '\0' && start[3] == '\0' &&
       start[0] != '\0')) {
    return FileKind::kUtf16Text;
  }
  return FileKind::kUnknown;
}

std::string_view KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kExcelWorkbook:
      return "an Excel workbook";
    case FileKind::kOpenDocument:
      return "an OpenDocument spreadsheet (.ods)";
    case FileKind::kOtherZip:
      return "a zip file (a spreadsheet program's own format)";
    case FileKind::kOldExcel:
      return "an Excel workbook of the old format (.xls) or one saved with a "
             "password";
    case FileKind::kUtf16Text:
      return "UTF-16 text (\"Unicode text\")";
    case FileKind::kUnknown:
      break;
  }
  // Only kUnknown among the named kinds gets this empty name.
  return "";
}
