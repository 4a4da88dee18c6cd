// The one door for sheet files: which format a sheet file is in, by its
// name, and reading or writing it in that format. Nothing else asks.

#ifndef STATIONEDIT_SHEETFILE_H_
#define STATIONEDIT_SHEETFILE_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "files.h"
#include "sheet.h"

// Whether a sheet file of this name is a workbook: it ends in ".xlsx", in
// any case. Any other name is a CSV sheet.
bool IsWorkbookName(std::string_view file_name);

// The ending that names the file's format in messages: ".csv" or ".xlsx".
std::string_view SheetKind(std::string_view file_name);

// Reads sheet file `name` into `sheet`, in its format (`sheet.refusal`
// then tells a file that is no sheet of stations). kCannotOpen with `*why`
// when it cannot be opened, kCannotRead when a read fails part way.
ReadResult LoadSheet(const std::string& name, Sheet& sheet, FileProblem* why);

// Hands the kRecordCount records of `db` to `writer`, in record order, and
// prints a "." to `console` for each. A short `db` is not an error: a read
// fills the start of the one record image, the rest keeps the bytes it
// held, and after the end of the input the image no longer changes. Bytes
// after the last record are not read.
void ExportStations(std::string_view db, SheetWriter& writer,
                    std::ostream& console);

// The bytes of the sheet file `name` that an export of `db` writes, in its
// format, with the progress marks of ExportStations() to `marks`; where
// `base_crc` is given, the checksum a workbook carries of `db` (0 for a CSV
// sheet, which carries none).
std::string SheetBytes(const std::string& name, std::string_view db,
                       std::ostream& marks, uint32_t* base_crc = nullptr);

// `bytes` read as the sheet file `name` is, in its format.
Sheet ParseSheet(const std::string& name, std::string_view bytes);

#endif  // STATIONEDIT_SHEETFILE_H_
