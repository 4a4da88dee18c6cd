// Reading the shared texts, and the text of a string item.

#include "sharedtexts.h"

#include <algorithm>

#include "workbook.h"

void StringItem::Start(std::string_view local, int depth) {
  if (other_ != 0) return;  // Inside an element of no text.
  if (at_ == At::kItem && local == "t") {
    at_ = At::kText;
  } else if (at_ == At::kItem && local == "r") {
    at_ = At::kRun;
  } else if (at_ == At::kRun && local == "t") {
    at_ = At::kRunText;
  } else {
    other_ = depth;  // Anything else holds none of the item's text.
  }
}

void StringItem::End(int depth) {
  if (other_ != 0) {
    if (depth == other_) other_ = 0;
    return;
  }
  switch (at_) {
    case At::kText:
    case At::kRun:
      at_ = At::kItem;
      break;
    case At::kRunText:
      at_ = At::kRun;
      break;
    case At::kItem:
      break;
  }
}

WorkbookStatus SharedTexts::Read(PartXml& xml) {
  WorkbookStatus status = xml.Root("sst");
  if (!status.ok()) return status;
  StringItem item;
  bool in_item = false;
  std::string text;
  for (;;) {
    switch (xml.Next()) {
      case XmlReader::kEnd:
        // The room after the last text that a copy of kMaxFieldLength
        // bytes from any text reads.
        kept_.append(kMaxFieldLength, '\0');
        return WorkbookStatus::Ok();
      case XmlReader::kError:
        return xml.Fault();
      case XmlReader::kText:
        if (in_item && item.Holds()) text += xml.text();
        break;
      case XmlReader::kStartTag:
        if (in_item) {
          item.Start(xml.local(), xml.depth());
        } else if (xml.depth() == 2 && xml.local() == "si") {
          // Nearly every text is <si><t>plain</t></si>, read in one step:
          // the same as its events give, at a third of their cost.
          std::string_view plain;
          if (xml.PlainChildText("t", plain)) {
            status = Add(plain, xml.name());
            if (!status.ok()) return status;
            break;
          }
          in_item = true;
          item.Begin();
          text.clear();
        }
        break;
      case XmlReader::kEndTag:
        if (in_item && xml.depth() == 2) {
          in_item = false;
          status = Add(text, xml.name());
          if (!status.ok()) return status;
        } else if (in_item) {
          item.End(xml.depth());
        }
        break;
    }
  }
}

WorkbookStatus SharedTexts::Add(std::string_view text,
                                const std::string& part) {
  if (entries_.size() == kMaxSharedTexts) {
    return WorkbookStatus::Refused(
        "its part " + part +
        " has far more cells or texts than a sheet of stations");
  }
  const size_t start = kept_.size();
  char bytes[kMaxFieldLength];
  const CellBytesRead read = CellBytes(text, bytes, kMaxFieldLength);
  kept_.append(bytes, std::min(read.length, kMaxFieldLength));
  entries_.push_back({static_cast<uint32_t>(start),
                      static_cast<uint32_t>(read.length), read.lost});
  return WorkbookStatus::Ok();
}
