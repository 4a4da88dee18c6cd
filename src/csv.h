// STATIONS.csv: one line per station, in record order, of twelve fields
// separated by ','; no header, no quoting, CR LF line ends. Each field is
// the station's text of its column (RenderField()), byte for byte.

#ifndef STATIONEDIT_CSV_H_
#define STATIONEDIT_CSV_H_

#include <string_view>

inline constexpr char kFieldSeparator = ',';
inline constexpr std::string_view kLineEnd = "\r\n";

// What some spreadsheet programs put before the first field of a sheet they
// save as UTF-8; it belongs to no field.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

#endif  // STATIONEDIT_CSV_H_
