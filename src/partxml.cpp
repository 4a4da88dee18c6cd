// A part's XML: the workbook's namespaces, elements of others passed over,
// and the refusal of what is not well-formed.

#include "partxml.h"

#include "workbook.h"

namespace {

using Event = XmlReader::Event;

// Custom properties and their value types share one number because Next() compares a tag with a
// single vocabulary: under two numbers, PassOver() would skip each property's value.
constexpr NamespaceReader::Known kNamespaces[] = {
    {kSpreadsheetMlNamespace, kSpreadsheetMl},
    {kStrictSpreadsheetMlNamespace, kSpreadsheetMl},
    {kRelationshipsNamespace, kOfficeRelationships},
    {kStrictRelationshipsNamespace, kOfficeRelationships},
    {kPackageRelationshipsNamespace, kPackageRelationships},
    {kCustomPropertiesNamespace, kCustomProperties},
    {kPropertyTypesNamespace, kCustomProperties},
};

}  // namespace

PartXml::PartXml(std::string_view text, const std::string& name,
                 Vocabulary vocabulary)
    : xml_(text, kNamespaces), name_(name), vocabulary_(vocabulary) {}

// Next() comes here only with a foreign start tag or while one is being skipped. A foreign element
// opened at depth 3 sets skipping_ to 3; a child's end at depth 4 leaves it, the end at depth 3
// clears it.
PartXml::Event PartXml::PassOver(Event event) {
  // A loop, not a call per element: a part chooses no depth of the stack.
  for (;;) {
    if (skipping_ == 0) {
      // End tags and text need no namespace test here, since a foreign element's own are consumed
      // while skipping_ is set.
      if (event != XmlReader::kStartTag || xml_.space() == vocabulary_) {
        return event;
      }
      skipping_ = xml_.depth();
    } else if (event == XmlReader::kError) {
      // An error inside a skipped element still refuses the part.
      return event;
    } else if (event == XmlReader::kEndTag && xml_.depth() == skipping_) {
      skipping_ = 0;
    }
    // The closing foreign tag is dropped too, and the event after it is judged afresh, so foreign
    // siblings in a row are all passed over.
    event = xml_.Next();
  }
}

WorkbookStatus PartXml::Fault() const {
  const std::string part = "its part " + name_;
  const std::string at =
      "(line " + std::to_string(xml_.line()) + ": " + xml_.cause() + ")";
  switch (xml_.problem()) {
    case XmlReader::Problem::kDoctype:
      return WorkbookStatus::Refused(
          part +
          " declares a DOCTYPE or entities, which no spreadsheet "
          "program writes");
    case XmlReader::Problem::kNotUtf8:
      return WorkbookStatus::Refused(part + " is not in UTF-8 " + at);
    case XmlReader::Problem::kTooDeep:
      return WorkbookStatus::Refused(
          part + " holds far more than a spreadsheet program writes " + at);
    case XmlReader::Problem::kNone:
    case XmlReader::Problem::kMalformed:
      break;
  }
  return WorkbookStatus::Refused(part + " is not well-formed XML " + at);
}

// Call this before any Next(), as it judges just the one event it reads.
WorkbookStatus PartXml::Root(std::string_view local) {
  const Event event = Next();
  if (event == XmlReader::kError) return Fault();
  if (event != XmlReader::kStartTag || xml_.local() != local) {
    return WorkbookStatus::Refused("its part " + name_ + " is not a " +
                                   std::string(local));
  }
  return WorkbookStatus::Ok();
}
