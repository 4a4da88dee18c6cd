// The styles of a workbook, as far as the reader needs them: which cell
// formats show a number as a date or a time.

#ifndef STATIONEDIT_DATESTYLES_H_
#define STATIONEDIT_DATESTYLES_H_

#include <string>
#include <string_view>
#include <vector>

#include "workbookpackage.h"

// A number format's id or a cell format's index, as an attribute gives it;
// -1 if it is none.
int ParseIndex(std::string_view text);

// Which cell formats show a date, from the styles part: read in one pass the
// first time a number's format matters, which it never does in a sheet as
// the export writes it. A styles part that cannot be read shows no dates:
// W reads the number all the same.
class DateStyles {
 public:
  // The styles of part `part` ("" for none) of `package`, which must
  // outlive this.
  DateStyles(const Package& package, std::string part)
      : package_(package), part_(std::move(part)) {}

  // Whether cell format `style` (the index of its <xf> in <cellXfs>) is a
  // date's or a time's.
  bool IsDate(int style);

 private:
  WorkbookStatus Read();

  const Package& package_;
  std::string part_;
  bool read_ = false;
  std::vector<bool> date_;  // Of each cell format, in order.
};

#endif  // STATIONEDIT_DATESTYLES_H_
