// Reading a sheet file, whichever its format: the one read that check, diff
// and the import make of it.

#ifndef STATIONEDIT_LOADSHEET_H_
#define STATIONEDIT_LOADSHEET_H_

#include <string>

#include "files.h"
#include "sheet.h"

enum class SheetLoad { kRead, kCannotOpen, kCannotRead };

// Reads sheet file `name` into `sheet`: a workbook when IsWorkbookName()
// says so (then `sheet.refusal` tells a file that is none), CSV otherwise.
// kCannotOpen with `*why` when it cannot be opened, kCannotRead when a read
// fails part way.
SheetLoad LoadSheet(const std::string& name, Sheet& sheet, FileProblem* why);

#endif  // STATIONEDIT_LOADSHEET_H_
