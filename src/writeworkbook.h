// The export to a workbook: STATIONS.DB to STATIONS.xlsx.

#ifndef STATIONEDIT_WRITEWORKBOOK_H_
#define STATIONEDIT_WRITEWORKBOOK_H_

#include <string>

#include "sheet.h"
#include "workbook.h"
#include "zip.h"

// The workbook of the stations added, one row each from row 2 on, below the
// header row; each station's cells are the texts of its fields
// (RenderField()). The worksheet goes into the zip as the rows come.
class WorkbookWriter : public SheetWriter {
 public:
  WorkbookWriter();
  void Add(const StationRecord& record) override;
  std::string Finish() override;

 private:
  ZipWriter zip_;
  std::string xml_;  // What is not yet in the zip.
  int row_ = kFirstStationRow;
};

#endif  // STATIONEDIT_WRITEWORKBOOK_H_
