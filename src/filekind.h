// What a file is that W cannot read as it is named (a workbook named
// STATIONS.csv, an OpenDocument spreadsheet named STATIONS.xlsx, ...): told
// by both sheet readers in these words, each with what to do.

#ifndef STATIONEDIT_FILEKIND_H_
#define STATIONEDIT_FILEKIND_H_

#include <string_view>

#include "zip.h"

enum class FileKind {
  kUnknown,        // None of those below.
  kExcelWorkbook,  // A zip file of an Excel workbook's parts.
  kOpenDocument,   // A zip file of an OpenDocument file's parts.
  kOtherZip,       // Any other zip file.
  kOldExcel,       // A compound file: .xls, or a workbook with a password.
  kUtf16Text,
};

// The first bytes of a compound file, which is what Excel makes of a
// workbook saved with a password, and what the old .xls format is.
inline constexpr std::string_view kCompoundFileSignature(
    "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// The kind of the file that starts with `start` and is `whole` (where its
// whole is known; a zip file is told apart by its parts).
FileKind KindOfFile(std::string_view start, std::string_view whole);

// The kind of an opened zip file, by its parts.
FileKind KindOfZip(const ZipReader& zip);

// What a message calls the kind: "an OpenDocument spreadsheet (.ods)".
std::string_view KindName(FileKind kind);

#endif  // STATIONEDIT_FILEKIND_H_
