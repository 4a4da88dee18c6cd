// STATIONS.xlsx as a package: its zip parts, a part's XML read with the
// workbook's namespaces, the relationships between parts, and which
// worksheets the workbook holds, in which parts. Every room of the
// workbook reader tells what keeps a file from being read as a
// WorkbookStatus, in the words of the refusal.

#ifndef STATIONEDIT_WORKBOOKPACKAGE_H_
#define STATIONEDIT_WORKBOOKPACKAGE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xmlnamespaces.h"
#include "zip.h"

// A step of reading a workbook: done, or why the file is refused.
class [[nodiscard]] WorkbookStatus {
 public:
  static WorkbookStatus Ok() { return WorkbookStatus(); }
  // `why` must not be empty.
  static WorkbookStatus Refused(std::string why) {
    WorkbookStatus status;
    status.why_ = std::move(why);
    return status;
  }
  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  std::string why_;
};

// The namespaces of a workbook's parts, each by one number for the URIs of
// both its versions (transitional, as Excel saves, and strict).
enum Vocabulary : int {
  kSpreadsheetMl,         // Workbook, worksheets, shared texts, styles.
  kOfficeRelationships,   // The r:id that names a sheet's relationship.
  kPackageRelationships,  // The parts of relationships.
};

// One part's XML, an element of its vocabulary at a time: an element of
// another namespace is passed over whole, with all it holds, and an
// attribute of another namespace is none of its element's.
class PartXml {
 public:
  using Event = XmlReader::Event;

  // The XML `text` of part `name`; both must outlive the reader.
  PartXml(std::string_view text, const std::string& name,
          Vocabulary vocabulary = kSpreadsheetMl);

  // The next event: kStartTag and kEndTag only of the vocabulary's
  // elements; kError when the part is not well-formed (see Fault()).
  Event Next() {
    const Event event = xml_.Next();
    if (skipping_ == 0 &&
        (event != XmlReader::kStartTag || xml_.space() == vocabulary_)) {
      return event;
    }
    return PassOver(event);
  }
  // The refusal of kError: the part, the line and the cause.
  WorkbookStatus Fault() const;
  // Reads the root's start tag, which must be the vocabulary's `local`.
  WorkbookStatus Root(std::string_view local);

  // Of kStartTag and kEndTag: the element's local name, and its depth (the
  // root is at 1); of kText, the depth of the element around it.
  std::string_view local() const { return xml_.local(); }
  int depth() const { return xml_.depth(); }
  // Whether `event` starts an element `local` at `depth`.
  bool Starts(Event event, int depth, std::string_view local) const {
    return event == XmlReader::kStartTag && xml_.depth() == depth &&
           xml_.local() == local;
  }
  // The value of the last start tag's attribute of no namespace (as
  // SpreadsheetML's own are) named `local`, or of namespace `space`; "".
  std::string_view Attribute(std::string_view local) {
    return xml_.Attribute(NamespaceReader::kNoNamespace, local);
  }
  std::string_view Attribute(Vocabulary space, std::string_view local) {
    return xml_.Attribute(space, local);
  }
  // The attributes of the last start tag, as NamespaceReader gives them,
  // and whether one is of no namespace.
  size_t attribute_count() const { return xml_.attribute_count(); }
  bool attribute_plain(size_t i) const {
    return xml_.attribute_space(i) == NamespaceReader::kNoNamespace;
  }
  std::string_view attribute_local(size_t i) const {
    return xml_.attribute_local(i);
  }
  std::string_view attribute_value(size_t i) { return xml_.attribute_value(i); }
  // Right after a kStartTag: the text of the element's only child, the
  // vocabulary's `local` of plain text, as NamespaceReader's
  // PlainChildText() reads it.
  bool PlainChildText(std::string_view local, std::string_view& text) {
    return xml_.PlainChildText(vocabulary_, local, text);
  }
  // Of kText.
  std::string_view text() const { return xml_.text(); }
  const std::string& name() const { return name_; }

 private:
  // The next event after `event`, outside the element of another
  // namespace that `event` starts or is inside of.
  Event PassOver(Event event);

  NamespaceReader xml_;
  const std::string& name_;
  Vocabulary vocabulary_;
  int skipping_ = 0;  // The depth of the foreign element passed over, or 0.
};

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
};

// The sheet list, from the package's relationships to the workbook, the
// workbook part and its relationships.
WorkbookStatus ReadSheetList(const Package& package, SheetList& list);

#endif  // STATIONEDIT_WORKBOOKPACKAGE_H_
