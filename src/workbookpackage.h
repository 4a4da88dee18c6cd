// STATIONS.xlsx as a package: its zip parts, the relationships between
// parts, and which worksheets the workbook holds, in which parts.

#ifndef STATIONEDIT_WORKBOOKPACKAGE_H_
#define STATIONEDIT_WORKBOOKPACKAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "partxml.h"
#include "workbookstatus.h"
#include "zip.h"

// What a zip fault is, in the words of a refusal of the workbook.
std::string ZipFaultText(const ZipFault& fault);

// The parts of a workbook's zip file.
class Package {
 public:
  // Opens `bytes`, which must outlive the package.
  WorkbookStatus Open(std::string_view bytes);
  // Whether part `name` exists (in any case of its ASCII letters).
  bool Has(std::string_view name) const { return zip_.Has(name); }
  // Part `name` unpacked, of at most `max_size` bytes.
  WorkbookStatus Unpack(const std::string& name, size_t max_size,
                        UnpackedPart& out) const;
  const ZipReader& zip() const { return zip_; }

 private:
  ZipReader zip_;
};

// A relationship of a part: its Id, its type and the part it leads to.
struct Relation {
  std::string id, type, target;
};

// The relationships of `part` ("" for the package's own) into `relations`,
// none when it has no relationships part.
WorkbookStatus ReadRelations(const Package& package, std::string_view part,
                             std::vector<Relation>& relations);

// The part a relationship's target names, from the folder of the part that
// holds the relationship: "xl/worksheets/sheet1.xml" of
// "worksheets/sheet1.xml" from "xl/", or of the absolute
// "/xl/worksheets/sheet1.xml"; ".." and "." are resolved.
std::string ResolveTarget(std::string_view folder, std::string_view target);

// A worksheet of the workbook: its name, its relationship's Id, whether it
// is hidden, and its part ("" for a sheet that is no worksheet, a chart's).
struct SheetEntry {
  std::string name, id;
  bool hidden = false;
  std::string part;
};

// What the workbook says of its sheets, in its order: which of them holds
// the stations (the one named Stations, in any case as Excel compares
// sheet names, or else the first), its date system, and the parts of its
// shared texts and its styles ("" for none).
struct SheetList {
  std::vector<SheetEntry> sheets;  // At least one.
  size_t stations = 0;
  bool date1904 = false;  // Dates count their days from 1904-01-01.
  std::string shared_part, styles_part;
  std::string custom_part;  // The custom document properties, or "".
};

// The sheet list, from the package's relationships to the workbook, the
// workbook part and its relationships.
WorkbookStatus ReadSheetList(const Package& package, SheetList& list);

// The checksum of the base that the workbook carries in its custom
// document properties `part` (workbook.h); 0 where it carries none, or the
// part cannot be read (it matters to no other reading of the workbook).
uint32_t CarriedBase(const Package& package, const std::string& part);

#endif  // STATIONEDIT_WORKBOOKPACKAGE_H_
