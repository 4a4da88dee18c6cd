// Reading the styles part: the number formats of its own, and the cell
// formats that name them or the built-in ones.

#include "datestyles.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "workbook.h"

int ParseIndex(std::string_view text) {
  int index = -1;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), index);
  return error == std::errc() && end == text.data() + text.size() ? index : -1;
}

bool DateStyles::IsDate(int style) {
  if (!read_) {
    read_ = true;
    if (!Read().ok()) date_.clear();
  }
  return style >= 0 && static_cast<size_t>(style) < date_.size() &&
         date_[static_cast<size_t>(style)];
}

WorkbookStatus DateStyles::Read() {
  if (part_.empty() || !package_.Has(part_)) return WorkbookStatus::Ok();
  UnpackedPart text;
  WorkbookStatus status = package_.Unpack(part_, kMaxPartSize, text);
  if (!status.ok()) return status;
  PartXml xml(text.view(), part_);
  status = xml.Root("styleSheet");
  if (!status.ok()) return status;
  // The formats of its own (an id, and whether it shows a date), and the
  // format that each cell format names, in one pass whatever their order.
  std::vector<std::pair<int, bool>> own;
  std::vector<int> formats;
  enum class In { kOther, kFormats, kCellFormats } in = In::kOther;
  for (XmlReader::Event e; (e = xml.Next()) != XmlReader::kEnd;) {
    if (e == XmlReader::kError) return xml.Fault();
    if (e == XmlReader::kStartTag && xml.depth() == 2) {
      in = xml.local() == "numFmts"   ? In::kFormats
           : xml.local() == "cellXfs" ? In::kCellFormats
                                      : In::kOther;
    } else if (e == XmlReader::kEndTag && xml.depth() == 2) {
      in = In::kOther;
    } else if (in == In::kFormats && xml.Starts(e, 3, "numFmt")) {
      own.push_back({ParseIndex(xml.Attribute("numFmtId")),
                     IsDateFormatCode(xml.Attribute("formatCode"))});
    } else if (in == In::kCellFormats && xml.Starts(e, 3, "xf")) {
      formats.push_back(ParseIndex(xml.Attribute("numFmtId")));
    }
  }
  // Then each cell format's by its format's id; of an id given twice, the
  // first.
  std::stable_sort(own.begin(), own.end(), [](const auto& a, const auto& b) {
    return a.first < b.first;
  });
  date_.reserve(formats.size());
  for (const int id : formats) {
    const auto found = std::lower_bound(
        own.begin(), own.end(), id,
        [](const auto& format, int key) { return format.first < key; });
    date_.push_back(found != own.end() && found->first == id
                        ? found->second
                        : IsDateFormat(id));
  }
  return WorkbookStatus::Ok();
}
