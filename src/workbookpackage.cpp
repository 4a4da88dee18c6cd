// The package of a workbook: its parts, their relationships and the list
// of its sheets.

#include "workbookpackage.h"

#include <algorithm>

#include "filekind.h"
#include "sheet.h"
#include "text.h"
#include "workbook.h"

namespace {

using Event = XmlReader::Event;

// Words a limit for ZipFaultText: a whole number of mebibytes is given in MiB, any other in bytes.
// So kMaxPartSize reads "2 MiB" and kMaxSmallPartSize "262144 bytes".
std::string SizeText(size_t bytes) {
  return bytes % (1024 * 1024) == 0
             ? std::to_string(bytes / (1024 * 1024)) + " MiB"
             : std::to_string(bytes) + " bytes";
}

// The lengths are compared first because the subtraction is unsigned: with a text shorter than
// `end` it would wrap, and substr would throw.
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         text.substr(text.size() - end.size()) == end;
}

// The slash stays on the folder, so that a name can be appended as it is: "xl/workbook.xml" gives
// "xl/", and a part at the top, or "" for the package, gives "".
std::string FolderOf(std::string_view part) {
  const size_t slash = part.rfind('/');
  return slash == std::string_view::npos
             ? std::string()
             : std::string(part.substr(0, slash + 1));
}

}  // namespace

// Called only once a fault's ok() is false, as the text goes to WorkbookStatus::Refused, where an
// empty one would count as done. The switch has no default, so a compiler that checks switches
// over enums can point out a new ZipProblem that has no sentence here.
std::string ZipFaultText(const ZipFault& fault) {
  const std::string part = "its part " + fault.part;
  const std::string damaged = "the zip file is damaged: ";
  switch (fault.problem) {
    case ZipProblem::kNone:
      break;
    case ZipProblem::kNotZip:
      return "it is not a zip file, as a spreadsheet's .xlsx is";
    case ZipProblem::kEndsTooSoon:
      return damaged + "it ends too soon";
    case ZipProblem::kNoEndRecord:
      return damaged + "its directory is missing";
    case ZipProblem::kTwoEndRecords:
      return damaged + "it has two end records";
    case ZipProblem::kAfterEndRecord:
      return damaged + "bytes follow its end record";
    case ZipProblem::kZip64:
      return "it is a zip64 file, which no spreadsheet of 512 stations needs";
    case ZipProblem::kSeveralDisks:
      return "it is a zip file spread over several disks";
    case ZipProblem::kTooManyParts:
      return "the zip file has " + std::to_string(fault.count) +
             " parts, far more than a spreadsheet has";
    case ZipProblem::kDirectoryElsewhere:
      return damaged + "its directory is out of place";
    case ZipProblem::kDirectoryCutShort:
      return damaged + "its directory is cut short";
    case ZipProblem::kDirectoryTooLong:
      return damaged + "its directory holds more than its end record counts";
    case ZipProblem::kEncrypted:
      return "it is encrypted (saved with a password): save it again without "
             "one";
    case ZipProblem::kNameTwice:
      return damaged + "it holds two parts named " + fault.part;
    case ZipProblem::kControlInName:
      return damaged + "the name of its part " + Quoted(fault.part) +
             " holds a control character";
    case ZipProblem::kHeaderMissing:
      return part + " is damaged: its header is missing";
    case ZipProblem::kHeaderName:
      return part + " is damaged: its header gives another name";
    case ZipProblem::kHeaderMethod:
      return part + " is damaged: its header gives another method";
    case ZipProblem::kHeaderCrc:
      return part + " is damaged: its header gives another CRC";
    case ZipProblem::kHeaderSizes:
      return part + " is damaged: its header gives other sizes";
    case ZipProblem::kDataCutShort:
      return part + " is damaged: it ends too soon";
    case ZipProblem::kDescriptor:
      return part +
             " is damaged: the sizes and CRC after it are not those of the "
             "directory";
    case ZipProblem::kOverlap:
      return damaged + "its parts " + fault.part + " and " + fault.other +
             " overlap";
    case ZipProblem::kOverlapsDirectory:
      return damaged + "its part " + fault.part + " overlaps its directory";
    case ZipProblem::kUncovered:
      return damaged + "it holds bytes that are in none of its parts";
    case ZipProblem::kMissing:
      return part + " is missing";
    case ZipProblem::kMethod:
      return part + " is packed in a way that spreadsheets do not use";
    case ZipProblem::kTooLarge:
      return part + " would unpack to " + std::to_string(fault.count) +
             " bytes, more than the " + SizeText(fault.limit) +
             " a sheet of stations can need";
    case ZipProblem::kSizesDiffer:
      return part + " is damaged: its sizes differ";
    case ZipProblem::kNotUnpacked:
      return part + " could not be unpacked";
    case ZipProblem::kWrongSize:
      return part + " is damaged: it does not unpack to its size";
    case ZipProblem::kWrongCrc:
      return part + " is damaged: its check sum (CRC) is wrong";
  }
  return "";
}

WorkbookStatus Package::Open(std::string_view bytes) {
  const ZipFault fault = zip_.Open(bytes);
  if (!fault.ok()) return WorkbookStatus::Refused(ZipFaultText(fault));
  return WorkbookStatus::Ok();
}

WorkbookStatus Package::Unpack(const std::string& name, size_t max_size,
                               UnpackedPart& out) const {
  const ZipFault fault = zip_.Extract(name, max_size, out);
  if (!fault.ok()) return WorkbookStatus::Refused(ZipFaultText(fault));
  return WorkbookStatus::Ok();
}

// From "xl/worksheets/", the target "../sharedStrings.xml" makes the path
// "xl/worksheets/../sharedStrings.xml"; the ".." takes "worksheets" away, which leaves
// "xl/sharedStrings.xml".
std::string ResolveTarget(std::string_view folder, std::string_view target) {
  // substr(0, 1) is empty for an empty target, where reading target[0] would be out of bounds.
  const std::string path = target.substr(0, 1) == "/"
                               ? std::string(target.substr(1))
                               : std::string(folder) + std::string(target);
  // Segment by segment: each ".." takes the one before it away.
  std::vector<std::string_view> segments;
  // The segments are views into `path`, which must stay unchanged until they are joined below.
  const std::string_view rest = path;
  for (size_t start = 0;;) {
    const size_t slash = rest.find('/', start);
    // At the last segment `slash` is npos, and the count is still larger than what is left; substr
    // cuts it to the end of the path.
    const std::string_view segment = rest.substr(start, slash - start);
    if (segment == "..") {
      // A ".." with nothing before it is dropped, so "../a.xml" from the top gives "a.xml": a
      // target cannot climb above the package.
      if (!segments.empty()) segments.pop_back();
    } else if (segment != ".") {
      segments.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::string resolved;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) resolved += '/';
    resolved += segments[i];
  }
  return resolved;
}

WorkbookStatus ReadRelations(const Package& package, std::string_view part,
                             std::vector<Relation>& relations) {
  const std::string folder = FolderOf(part);
  // The relationships of a part lie in a _rels folder beside it: "xl/workbook.xml" has
  // "xl/_rels/workbook.xml.rels", and "" gives "_rels/.rels", the package's own.
  const std::string name =
      folder + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
  // Cleared before any return, as ReadSheetList passes the same vector for the package and then
  // for the workbook.
  relations.clear();
  if (!package.Has(name)) return WorkbookStatus::Ok();
  UnpackedPart text;
  WorkbookStatus status = package.Unpack(name, kMaxSmallPartSize, text);
  if (!status.ok()) return status;
  PartXml xml(text.view(), name, kPackageRelationships);
  status = xml.Root("Relationships");
  // If Root failed, the loop does not run and its status is returned below. Only elements at depth
  // 2, directly inside the root, count as relationships.
  for (Event e; status.ok() && (e = xml.Next()) != XmlReader::kEnd;) {
    if (e == XmlReader::kError) return xml.Fault();
    if (xml.Starts(e, 2, "Relationship")) {
      // Targets are resolved from the folder of the part itself, not from the _rels folder that
      // its relationships lie in.
      relations.push_back({std::string(xml.Attribute("Id")),
                           std::string(xml.Attribute("Type")),
                           ResolveTarget(folder, xml.Attribute("Target"))});
    }
  }
  if (!status.ok()) return status;
  // An Id given twice would name two parts.
  std::vector<const Relation*> by_id;
  // Pointers are sorted, so `relations` keeps the order of the file while equal Ids come to stand
  // side by side. They point into the vector, which must not grow while they are in use.
  for (const Relation& r : relations) by_id.push_back(&r);
  std::sort(by_id.begin(), by_id.end(),
            [](const Relation* a, const Relation* b) { return a->id < b->id; });
  for (size_t i = 1; i < by_id.size(); ++i) {
    if (by_id[i]->id == by_id[i - 1]->id) {
      return WorkbookStatus::Refused("its part " + name + " gives the Id " +
                                     Quoted(by_id[i]->id) +
                                     " to two relationships");
    }
  }
  return WorkbookStatus::Ok();
}

namespace {

// The sheets of the workbook part, its date system, and which sheet holds
// the stations.
WorkbookStatus ReadSheets(const Package& package, const std::string& part,
                          SheetList& list) {
  UnpackedPart text;
  WorkbookStatus status = package.Unpack(part, kMaxSmallPartSize, text);
  if (!status.ok()) return status;
  PartXml xml(text.view(), part);
  status = xml.Root("workbook");
  if (!status.ok()) return status;
  // `named` makes the first sheet of the name win; `in_sheets` limits <sheet> elements to those
  // inside <sheets>.
  bool named = false, in_sheets = false;
  for (Event e; (e = xml.Next()) != XmlReader::kEnd;) {
    if (e == XmlReader::kError) return xml.Fault();
    if (xml.Starts(e, 2, "sheets")) {
      in_sheets = true;
    } else if (e == XmlReader::kEndTag && xml.depth() == 2) {
      in_sheets = false;
    } else if (xml.Starts(e, 2, "workbookPr")) {
      const std::string_view date1904 = xml.Attribute("date1904");
      // XML writes a true boolean as "1" or "true"; anything else leaves the 1900 system.
      list.date1904 = date1904 == "1" || date1904 == "true";
    } else if (in_sheets && xml.Starts(e, 3, "sheet")) {
      const std::string_view name = xml.Attribute("name");
      if (!named && SameIgnoringCase(name, kWorkbookSheetName)) {
        named = true;
        // Taken before the entry is appended, so the size is the index that it will have: 2 for
        // the third sheet. With no sheet of the name, `stations` stays 0, the first sheet.
        list.stations = list.sheets.size();
      }
      const std::string_view state = xml.Attribute("state");
      SheetEntry& entry = list.sheets.emplace_back();
      entry.name = name;
      // The Id in the relationships namespace (r:id), which ReadSheetList matches against the
      // workbook's relationships to find the part.
      entry.id = xml.Attribute(kOfficeRelationships, "id");
      entry.hidden = state == "hidden" || state == "veryHidden";
    }
  }
  // Keeps SheetList's promise of at least one sheet, so that `stations`, 0 here, is a valid index.
  if (list.sheets.empty()) list.sheets.emplace_back();
  return WorkbookStatus::Ok();
}

}  // namespace

WorkbookStatus ReadSheetList(const Package& package, SheetList& list) {
  // ReadSheets appends to the list and relies on `stations` being 0, so nothing of an earlier
  // reading may stay.
  list = SheetList();
  // The workbook, from the package's relationships.
  std::vector<Relation> relations;
  WorkbookStatus status = ReadRelations(package, "", relations);
  if (!status.ok()) return status;
  // The usual place, kept when no relationship names the workbook.
  std::string workbook = kWorkbookPart;
  for (const Relation& r : relations) {
    // Only the end of the type is compared, since the transitional and the strict namespace differ
    // in what comes before it. Of several matches the last one counts.
    if (EndsWith(r.type, "/officeDocument")) workbook = r.target;
    if (EndsWith(r.type, "/custom-properties")) list.custom_part = r.target;
  }
  // The kind is looked at only when the workbook part is absent, to give a more helpful refusal
  // than that of a missing part.
  if (!package.Has(workbook) &&
      KindOfZip(package.zip()) == FileKind::kOpenDocument) {
    return WorkbookStatus::Refused(
        "it is " + std::string(KindName(FileKind::kOpenDocument)) +
        ": open it in the spreadsheet program and save it as an Excel "
        "workbook (.xlsx)");
  }
  status = ReadSheets(package, workbook, list);
  if (!status.ok()) return status;
  // The part of each worksheet, by its relationship's Id.
  status = ReadRelations(package, workbook, relations);
  if (!status.ok()) return status;
  std::vector<const Relation*> sheets;
  for (const Relation& r : relations) {
    // The slash belongs to the match: a type ending in "/chartsheet" is left out, and the part of
    // such a sheet stays "".
    if (EndsWith(r.type, "/worksheet")) sheets.push_back(&r);
    if (EndsWith(r.type, "/sharedStrings")) list.shared_part = r.target;
    if (EndsWith(r.type, "/styles")) list.styles_part = r.target;
  }
  // The sort and the search below must share this order, or lower_bound would not work. Ids
  // compare as texts, so "rId10" comes before "rId2".
  const auto by_id = [](const Relation* a, const Relation* b) {
    return a->id < b->id;
  };
  std::sort(sheets.begin(), sheets.end(), by_id);
  for (SheetEntry& entry : list.sheets) {
    const Relation key{entry.id, {}, {}};
    const auto found =
        std::lower_bound(sheets.begin(), sheets.end(), &key, by_id);
    // lower_bound stops at the first Id not less than the key, which may be another one: "rId2"
    // sought among "rId1" and "rId3" stops at "rId3". ReadRelations has refused repeated Ids, so a
    // match is the only one.
    if (found != sheets.end() && (*found)->id == entry.id) {
      entry.part = (*found)->target;
    }
  }
  return WorkbookStatus::Ok();
}

// Reads events until the base property closes and decodes its text then. Every failure returns 0
// instead of a refusal, so a workbook without a readable base can still be read.
uint32_t CarriedBase(const Package& package, const std::string& part) {
  UnpackedPart text;
  // A few properties: far less than any part may hold.
  constexpr size_t kMaxPropertiesSize = 64 * 1024;
  if (!package.Unpack(part, kMaxPropertiesSize, text).ok()) return 0;
  PartXml xml(text.view(), part, kCustomProperties);
  if (!xml.Root("Properties").ok()) return 0;
  // <property name="StationsBase"><vt:lpwstr>crc32:1a2b3c4d</vt:lpwstr>
  bool in_base = false;
  std::string value;
  for (;;) {
    const XmlReader::Event event = xml.Next();
    switch (event) {
      case XmlReader::kError:
      case XmlReader::kEnd:
        return 0;
      case XmlReader::kStartTag:
        // Only a start at depth 2 sets `in_base`, so the value's own element, at depth 3, leaves
        // it as it is.
        if (xml.depth() == 2) {
          in_base = xml.local() == "property" &&
                    xml.Attribute("name") == kBaseProperty;
        }
        break;
      case XmlReader::kText:
        // The text is gathered piece by piece, as it may come in several events. Depth 3 is inside
        // the value's element; white space around that element is at depth 2 and stays out.
        if (in_base && xml.depth() == 3) value += xml.text();
        break;
      case XmlReader::kEndTag:
        if (xml.depth() != 2 || !in_base) break;
        {
          const std::string_view start = kBaseValueStart;
          uint32_t crc = 0;
          // Exactly 14 characters, "crc32:" and eight digits, so the shifts below fill the 32 bits
          // and lose none.
          if (value.size() != start.size() + 8 ||
              value.compare(0, start.size(), start) != 0) {
            return 0;
          }
          for (char c : value.substr(start.size())) {
            // Only lowercase hex digits count; "crc32:1A2B3C4D" gives 0.
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) return 0;
            // Each digit moves the earlier ones up by four bits: '1' then 'a' gives 1, then 0x1a.
            crc = crc << 4 | static_cast<uint32_t>(digit);
          }
          return crc;
        }
      default:
        break;
    }
  }
}
