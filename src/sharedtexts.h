// The texts of a workbook: the table of shared texts that cells name by
// number, and the text of a string item, of that table or of a cell.

#ifndef STATIONEDIT_SHAREDTEXTS_H_
#define STATIONEDIT_SHAREDTEXTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "partxml.h"
#include "sheet.h"

// Which texts inside a string item (<si> of the shared texts, <is> of a
// cell) are its text: those of its <t> and of the <t> of each of its
// rich-text runs (<r>); a phonetic run (<rPh>), a run's properties and
// whatever else it holds are none. Told each tag inside the item.
class StringItem {
 public:
  // The item begins: what follows is inside it.
  void Begin() {
    at_ = At::kItem;
    other_ = 0;
  }
  // A start tag inside the item, of the element `local` at `depth`.
  void Start(std::string_view local, int depth);
  // An end tag inside the item, at `depth`.
  void End(int depth);
  // Whether a text here is of the item's text.
  bool Holds() const {
    return other_ == 0 && (at_ == At::kText || at_ == At::kRunText);
  }

 private:
  enum class At { kItem, kText, kRun, kRunText };
  At at_ = At::kItem;
  int other_ = 0;  // The depth of an element of no text around, or 0.
};

// The shared texts, each converted once as it is read: its first
// kMaxFieldLength bytes, its length and the first character it lost. The
// kMaxFieldLength bytes from the start of any text may be read.
class SharedTexts {
 public:
  struct Text {
    std::string_view kept;
    uint32_t length;
    char32_t lost;
  };

  // Reads the table of part `xml`; refused when the part is not one, or
  // holds more than kMaxSharedTexts texts.
  WorkbookStatus Read(PartXml& xml);
  bool Has(size_t index) const { return index < entries_.size(); }
  Text operator[](size_t index) const {
    const Entry& e = entries_[index];
    return {std::string_view(kept_.data() + e.start, e.length < kMaxFieldLength
                                                         ? e.length
                                                         : kMaxFieldLength),
            e.length, e.lost};
  }

 private:
  WorkbookStatus Add(std::string_view text, const std::string& part);

  // Its bytes kept start at `start` of kept_.
  struct Entry {
    uint32_t start, length;
    char32_t lost;
  };
  std::string kept_;
  std::vector<Entry> entries_;
};

#endif  // STATIONEDIT_SHAREDTEXTS_H_
