// One part of a workbook as XML: read with namespaces, an element of the
// workbook's vocabulary at a time, its faults as the workbook's refusals.

#ifndef STATIONEDIT_PARTXML_H_
#define STATIONEDIT_PARTXML_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "workbookstatus.h"
#include "xmlnamespaces.h"

// The namespaces of a workbook's parts, each by one number for the URIs of
// both its versions (transitional, as Excel saves, and strict).
enum Vocabulary : int {
  kSpreadsheetMl,         // Workbook, worksheets, shared texts, styles.
  kOfficeRelationships,   // The r:id that names a sheet's relationship.
  kPackageRelationships,  // The parts of relationships.
  // The custom document properties and the types of their values, read
  // as one vocabulary: a property's value is an element of the latter.
  kCustomProperties,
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

#endif  // STATIONEDIT_PARTXML_H_
