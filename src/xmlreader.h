// A strict reader of the XML in a workbook's parts: a loop over the text
// that hands out one tag or one text at a time, as XML 1.0 defines them,
// and stops at the first thing that is not well-formed. Its memory is that
// of the open elements' names and of one tag or text; no call nests
// deeper for a deeper document.
//
// What it reads: elements, attributes, character data, the five entities
// XML defines and character references, CDATA sections (read as the text
// they hold), comments and processing instructions (passed over, the text
// around them kept), an XML declaration (of UTF-8). What it refuses: a
// DOCTYPE (it alone could declare other entities), any other encoding,
// elements nested or attributes given beyond what any spreadsheet program
// writes, and a processing instruction whose name holds a colon (which
// namespaces forbid). Names are as written, prefixes and all: what they
// stand for is read by NamespaceReader (xmlnamespaces.h), the tokens' parser.

#ifndef STATIONEDIT_XMLREADER_H_
#define STATIONEDIT_XMLREADER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Elements open at once, and attributes of one element, that a document may
// have: a workbook's parts need about ten of each.
inline constexpr int kMaxXmlDepth = 100;
inline constexpr int kMaxXmlAttributes = 100;

class XmlReader {
 public:
  enum Event {
    kStartTag,  // An element begins: name(), its attributes.
    kEndTag,    // It ends: name(); an empty element <a/> gives both.
    kText,      // Character data between two tags of the root element.
    kEnd,       // The document ended, well-formed.
    kError,     // It is not one this reader takes: problem(), cause().
  };
  enum class Problem {
    kNone,
    kMalformed,  // Not well-formed XML.
    kDoctype,    // A document type declaration.
    kNotUtf8,    // Declared or encoded in another encoding.
    kTooDeep,    // Past kMaxXmlDepth or kMaxXmlAttributes.
  };

  // Reads `document`, which must outlive the reader and be followed by a
  // NUL, which ends every scan (as a std::string's is).
  explicit XmlReader(std::string_view document);

  // The next event. After kEnd or kError, the same again.
  Event Next();

  // The element's name as written, with its prefix ("x:c"), of kStartTag
  // and kEndTag.
  std::string_view name() const { return name_; }

  // How many elements are open, counting this tag's own (1 for the root);
  // for a text, those around it.
  int depth() const { return static_cast<int>(open_.size()); }

  // The attributes of a kStartTag, in the order written: each name with
  // its prefix, each value normalised as XML does (references resolved,
  // TAB, CR and LF as spaces). A value stays valid until the next event.
  size_t attribute_count() const { return attribute_count_; }
  std::string_view attribute_name(size_t i) const {
    return attributes_[i].name;
  }
  std::string_view attribute_value(size_t i) {
    const Attribute& a = attributes_[i];
    return a.plain ? a.raw : NormalizedValue(i);
  }

  // The text of kText, as XML gives it: references resolved, CDATA
  // sections as the text they hold, comments and processing instructions
  // left out, CR LF and a lone CR as LF. Valid until the next event.
  std::string_view text() const { return text_; }

  // Right after a kStartTag: when the element holds plain text alone (no
  // reference, markup, CR or character beyond ASCII, as nearly every value
  // of a workbook), that text, and the element is over: its kEndTag is
  // not given; the text is a view into the document, valid as long as it.
  // Otherwise false, and nothing read: Next() reads it.
  bool PlainElementText(std::string_view& text);

  // Right after a kStartTag: when the element holds nothing but one
  // element `child` (its name as written, without attributes but for
  // xml:space="preserve") of plain text, as PlainElementText takes it, that
  // text, and both elements are over: neither their ends nor the child's
  // start are given. Otherwise false, and nothing read.
  bool PlainChildText(std::string_view child, std::string_view& text);

  // Ends the reading at the last start tag, as not well-formed by a rule
  // of a layer above this one (namespaces): kError from now on, with
  // `problem` and `cause`, on the line of that tag.
  Event Refuse(Problem problem, std::string cause);

  // Of kError: what is wrong, in a few words ("an end tag </row> where
  // </c> belongs"), and the line (from 1) where it was found.
  Problem problem() const { return problem_; }
  const std::string& cause() const { return cause_; }
  int line() const;

 private:
  struct Attribute {
    std::string_view name;
    std::string_view raw;  // As written, between its quotes.
    bool plain = true;     // Its value is `raw` as it stands.
  };

  std::string_view NormalizedValue(size_t i);
  // Sets the fault at `where`; returns kError.
  Event Fail(const char* where, Problem problem, std::string cause);
  Event Prolog();
  bool Declaration();
  Event Misc(bool before_root);
  Event Text();
  Event MixedText(const char* p);
  enum class Fault {
    kNoTag,
    kUnended,
    kBadTag,
    kNoValue,
    kNoQuotes,
    kLessThan,
    kTwice,
    kManyAttributes,
    kDeep,
  };
  // Fail() with the cause of `fault`, of the element or attribute `name`.
  Event TagFault(Fault fault, const char* where, std::string_view name);
  Event StartTag();
  Event EndTag();
  // Each passes over what starts at `p` and moves `p` past it; false, with
  // the fault set, when it is not well-formed.
  bool Comment(const char*& p);
  bool ProcessingInstruction(const char*& p);
  bool Reference(const char*& p, std::string* out);
  bool Character(const char*& p);
  bool Until(const char*& p, std::string_view stop, const char* what,
             std::string* out);
  void SkipSpace(const char*& p) const;

  const char* const begin_;
  const char* const end_;
  const char* p_;  // What has not been read yet.
  const char* at_;             // Where the fault is.
  const char* tag_ = nullptr;  // Where the last start tag begins.

  // The names of the open elements, innermost last.
  class OpenElements {
   public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    std::string_view back() const { return names_[size_ - 1]; }
    void push_back(std::string_view name) { names_[size_++] = name; }
    void pop_back() { --size_; }

   private:
    std::string_view names_[kMaxXmlDepth];
    size_t size_ = 0;
  } open_;
  enum class State {
    kProlog,    // Nothing read yet.
    kContent,   // Inside the root element.
    kEmptyEnd,  // The end of the empty element just begun comes next.
    kDone,      // done_ was returned, and is returned again.
  } state_ = State::kProlog;
  bool close_ = false;  // The last event ended the innermost element.
  std::string_view name_;
  Attribute attributes_[kMaxXmlAttributes];
  // Room for the value of attribute i where it is not as written (made
  // whole at the first such value).
  std::vector<std::string> values_;
  size_t attribute_count_ = 0;
  std::string_view text_;
  std::string buffer_;   // The text, when it is not one piece as written.
  Event done_ = kEnd;    // kEnd or kError, once reached.
  Problem problem_ = Problem::kNone;
  std::string cause_;
};

#endif  // STATIONEDIT_XMLREADER_H_
