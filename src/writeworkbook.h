// The export to a workbook: STATIONS.DB to STATIONS.xlsx.

#ifndef STATIONEDIT_WRITEWORKBOOK_H_
#define STATIONEDIT_WRITEWORKBOOK_H_

#include <ostream>
#include <string>
#include <string_view>

// The workbook of the kRecordCount records of `db` (which holds at least
// that many), into `xlsx`; prints a "." per record to `console`, as the
// export to CSV does. Each station's fields are the texts of its CSV line.
void ExportWorkbook(std::string_view db, std::string& xlsx,
                    std::ostream& console);

#endif  // STATIONEDIT_WRITEWORKBOOK_H_
