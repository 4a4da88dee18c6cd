// The workbook reader: STATIONS.xlsx, as any spreadsheet program saves it,
// into the lines of a sheet.

#ifndef STATIONEDIT_READWORKBOOK_H_
#define STATIONEDIT_READWORKBOOK_H_

#include <string_view>

#include "sheet.h"

// The station rows of the workbook in `bytes` (its worksheet "Stations",
// or its first), each field as the spreadsheet program shows the cell, in
// the order of their row numbers; rows without a value in columns A to L
// are no lines. Cells that are not text as typed (numbers, formulas,
// booleans, characters above U+00FF) are told as notes. A file that is no
// such workbook (not a zip, damaged, encrypted, too large when unpacked,
// malformed XML, a DOCTYPE, no header row, more than kMaxWorkbookSize
// bytes) gives a sheet with `refusal` set and no lines present.
Sheet ReadWorkbook(std::string_view bytes);

#endif  // STATIONEDIT_READWORKBOOK_H_
