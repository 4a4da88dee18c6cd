// The export to a workbook: STATIONS.DB to STATIONS.xlsx.

#ifndef STATIONEDIT_WRITEWORKBOOK_H_
#define STATIONEDIT_WRITEWORKBOOK_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sheet.h"
#include "workbook.h"
#include "zip.h"

// The workbook of the stations added, one row each from row 2 on, below the
// header row; each station's cells are the texts of its fields
// (RenderField()). The worksheet goes into the zip as the rows come.
// The texts of the cells go to the workbook's shared texts, each once, as
// spreadsheet programs save them: a cell names its text by number.
class WorkbookWriter : public SheetWriter {
 public:
  // `base_crc`: the checksum of the database the stations come from, which
  // the workbook carries as its base (workbook.h).
  explicit WorkbookWriter(uint32_t base_crc);
  void Add(const StationRecord& record) override;
  std::string Finish() override;

 private:
  // A cell of a text column: its reference ("C14"), style and text.
  void AddTextCell(std::string_view reference, int style,
                   std::string_view bytes);

  ZipWriter zip_;
  std::string xml_;  // What is not yet in the zip.
  int row_ = kFirstStationRow;
  // Each text's number among the shared texts, found by its bytes.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const;
  };
  std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> shared_;
  std::string shared_xml_;  // The shared texts' <si> elements.
  size_t shared_uses_ = 0;  // Cells that name a shared text.
};

#endif  // STATIONEDIT_WRITEWORKBOOK_H_
