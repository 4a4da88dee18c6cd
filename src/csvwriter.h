// The writer of STATIONS.csv (csv.h): the stations of an export, line by
// line.

#ifndef STATIONEDIT_CSVWRITER_H_
#define STATIONEDIT_CSVWRITER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "csv.h"
#include "sheet.h"
#include "stationrecord.h"

// The longest line RenderLine() writes, its line end included.
inline constexpr size_t kMaxLineSize = 256;

// Writes the station's line of STATIONS.csv to `out`, as the file holds it:
// the fields of RenderField() with a line feed inside a field as CR LF, and
// CR LF at its end. Returns the end of what it wrote.
char* RenderLine(const StationRecord& record, char* out);

// At most kRecordCount stations.
class CsvWriter : public SheetWriter {
 public:
  CsvWriter();
  void Add(const StationRecord& record) override;
  std::string Finish() override;

 private:
  std::unique_ptr<char[]> csv_;  // Room for kRecordCount lines.
  char* end_;
  int lines_ = 0;
};

#endif  // STATIONEDIT_CSVWRITER_H_
