// The strict XML reader: one pass over the text, a byte table deciding
// where plain text ends, every character checked against what XML 1.0
// allows.

#include "xmlreader.h"

#include <cstdint>
#include <cstdio>

#include "utf8.h"

namespace {

constexpr unsigned char U(char c) { return static_cast<unsigned char>(c); }

// Which ASCII bytes need no second look: in text, in an attribute value,
// at the start of a name and inside one, as space. Every other byte (a
// control, a byte of UTF-8, and the bytes that begin markup) does.
struct ByteClasses {
  bool text[256] = {}, value[256] = {}, name_start[256] = {}, name[256] = {},
       space[256] = {};
  constexpr ByteClasses() {
    for (int b = 0x20; b < 0x80; ++b) text[b] = value[b] = true;
    text[U('<')] = text[U('&')] = text[U(']')] = false;
    text[U('\t')] = text[U('\n')] = true;
    value[U('<')] = value[U('&')] = value[U('"')] = value[U('\'')] = false;
    for (int b = 'A'; b <= 'Z'; ++b) name_start[b] = name[b] = true;
    for (int b = 'a'; b <= 'z'; ++b) name_start[b] = name[b] = true;
    name_start[U(':')] = name[U(':')] = true;
    name_start[U('_')] = name[U('_')] = true;
    for (int b = '0'; b <= '9'; ++b) name[b] = true;
    name[U('-')] = name[U('.')] = true;
    space[U(' ')] = space[U('\t')] = space[U('\n')] = space[U('\r')] = true;
  }
};
constexpr ByteClasses kClasses;

// The character of the UTF-8 sequence at `p` in `c`, and its length; 0 for
// a sequence that is none (utf8.h). A NUL after `p` ends a sequence, and no
// byte is looked at past the first that is no continuation, so a scan never
// passes the NUL that ends the document.
int DecodeUtf8(const char* p, char32_t& c) {
  const Utf8Character read = ::DecodeUtf8(std::string_view(p, 4));
  c = read.code;
  return static_cast<int>(read.length);
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// XML 1.0's Char: what a document may hold, raw or by reference.
bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// XML 1.0's NameStartChar and NameChar, beyond ASCII.
bool IsNameStart(char32_t c) {
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) ||
         (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  return IsNameStart(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}

// Reads the name at `p`, if one starts there.
// The end of the name that `p` starts, from `q` on, where the characters
// beyond ASCII begin.
const char* NameEndBeyondAscii(const char* p, const char* q) {
  while (U(*q) >= 0x80) {
    char32_t c;
    const int n = DecodeUtf8(q, c);
    if (n == 0 || !(q == p ? IsNameStart(c) : IsNameChar(c))) break;
    q += n;
    while (kClasses.name[U(*q)]) ++q;
  }
  return q;
}

// The end of the name (XML 1.0's Name) that starts at `p`; `p` itself when
// none does. A name of ASCII, as nearly every one is, is read on the spot.
inline const char* NameEnd(const char* p) {
  const char* q = p;
  if (kClasses.name_start[U(*q)]) {
    ++q;
    while (kClasses.name[U(*q)]) ++q;
  }
  return U(*q) < 0x80 ? q : NameEndBeyondAscii(p, q);
}

// NameEnd(p) of a name whose first character, at `p`, is ASCII.
inline const char* NameEndAfterAscii(const char* p) {
  const char* q = p + 1;
  while (kClasses.name[U(*q)]) ++q;
  return U(*q) < 0x80 ? q : NameEndBeyondAscii(p, q);
}

// Reads the name at `p`, if one starts there.
bool ReadName(const char*& p, std::string_view& name) {
  const char* const end = NameEnd(p);
  name = std::string_view(p, static_cast<size_t>(end - p));
  p = end;
  return !name.empty();
}

bool StartsWith(const char* p, std::string_view prefix) {
  // The document's NUL stops a comparison that reaches its end.
  for (char c : prefix) {
    if (*p++ != c) return false;
  }
  return true;
}

enum class RefKind { kGood, kNone, kUndefined, kForbidden };

// The reference at `p` (its '&'): an entity XML defines or a character
// reference, whose character goes to `c`; `p` moves past it when it is
// good. `entity` is the name of an entity, defined or not.
RefKind ReadReference(const char*& p, char32_t& c, std::string_view& entity) {
  const char* q = p + 1;
  if (*q == '#') {
    ++q;
    const bool hex = *q == 'x';
    if (hex) ++q;
    const char* const digits = q;
    char32_t value = 0;
    for (;; ++q) {
      int digit;
      if (*q >= '0' && *q <= '9') {
        digit = *q - '0';
      } else if (hex && *q >= 'a' && *q <= 'f') {
        digit = *q - 'a' + 10;
      } else if (hex && *q >= 'A' && *q <= 'F') {
        digit = *q - 'A' + 10;
      } else {
        break;
      }
      // Past U+10FFFF it is no character, however many digits follow.
      value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + digit;
    }
    if (q == digits || *q != ';') return RefKind::kNone;
    c = value;
    if (!IsXmlChar(value)) return RefKind::kForbidden;
    p = q + 1;
    return RefKind::kGood;
  }
  if (!ReadName(q, entity) || *q != ';') return RefKind::kNone;
  static constexpr struct {
    std::string_view name;
    char c;
  } kEntities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'},
                   {"apos", '\''}};
  for (const auto& e : kEntities) {
    if (entity == e.name) {
      c = U(e.c);
      p = q + 1;
      return RefKind::kGood;
    }
  }
  return RefKind::kUndefined;
}

std::string CharacterName(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

}  // namespace

XmlReader::XmlReader(std::string_view document)
    : begin_(document.data()),
      end_(document.data() + document.size()),
      p_(begin_),
      at_(begin_) {}

int XmlReader::line() const {
  int line = 1;
  for (const char* p = begin_; p < at_; ++p) {
    // CR LF is one line end, and so is a CR alone.
    if (*p == '\n' || (*p == '\r' && p[1] != '\n')) ++line;
  }
  return line;
}

std::string_view XmlReader::NormalizedValue(size_t i) {
  Attribute& a = attributes_[i];
  // Made once, whole: the values of the other attributes stay in place.
  if (values_.empty()) values_.resize(kMaxXmlAttributes);
  std::string& value = values_[i];
  // Each TAB, CR, LF or CR LF as written is a space; a reference gives
  // its character as it is.
  value.clear();
  const char* p = a.raw.data();
  const char* const end = p + a.raw.size();
  while (p < end) {
    if (*p == '&') {
      char32_t c = 0;
      std::string_view entity;
      ReadReference(p, c, entity);  // Checked when the tag was read.
      AppendUtf8(c, value);
    } else if (*p == '\t' || *p == '\n' || *p == '\r') {
      value += ' ';
      p += *p == '\r' && p + 1 < end && p[1] == '\n' ? 2 : 1;
    } else {
      value += *p++;
    }
  }
  a.plain = true;
  a.raw = value;
  return a.raw;
}

XmlReader::Event XmlReader::Fail(const char* where, Problem problem,
                                 std::string cause) {
  at_ = where;
  problem_ = problem;
  cause_ = std::move(cause);
  state_ = State::kDone;
  done_ = kError;
  return kError;
}

XmlReader::Event XmlReader::Refuse(Problem problem, std::string cause) {
  return Fail(tag_, problem, std::move(cause));
}

XmlReader::Event XmlReader::Next() {
  if (close_) {
    // The element whose end was the last event is closed now.
    close_ = false;
    open_.pop_back();
    if (open_.empty()) {
      state_ = State::kDone;
      done_ = Misc(false);
      return done_;
    }
  }
  if (state_ != State::kContent) {
    switch (state_) {
      case State::kProlog:
        state_ = State::kContent;
        return Prolog();
      case State::kEmptyEnd:
        // The end of the empty element whose start was the last event.
        state_ = State::kContent;
        close_ = true;
        return kEndTag;
      case State::kContent:
      case State::kDone:
        break;
    }
    return done_;
  }
  // A tag right away, as between most elements, or text first.
  if (*p_ == '<') {
    if (p_[1] == '/') return EndTag();
    if (p_[1] != '!' && p_[1] != '?') return StartTag();
  }
  return Text();
}

bool XmlReader::Character(const char*& p) {
  char32_t c;
  const int n = DecodeUtf8(p, c);
  if (n == 0) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", U(*p));
    Fail(p, Problem::kMalformed,
         std::string("the byte ") + byte + ", which is not UTF-8");
    return false;
  }
  if (!IsXmlChar(c)) {
    Fail(p, Problem::kMalformed,
         "the character " + CharacterName(c) + ", which XML does not allow");
    return false;
  }
  p += n;
  return true;
}

bool XmlReader::Reference(const char*& p, std::string* out) {
  char32_t c = 0;
  std::string_view entity;
  const char* const at = p;
  switch (ReadReference(p, c, entity)) {
    case RefKind::kGood:
      if (out != nullptr) AppendUtf8(c, *out);
      return true;
    case RefKind::kNone:
      Fail(at, Problem::kMalformed,
           "an '&' that begins no entity or character reference");
      return false;
    case RefKind::kUndefined:
      Fail(at, Problem::kMalformed,
           "the entity &" + std::string(entity) +
               ";, which XML does not define");
      return false;
    case RefKind::kForbidden:
      Fail(at, Problem::kMalformed,
           "a reference to the character " + CharacterName(c) +
               ", which XML does not allow");
      return false;
  }
  return false;
}

bool XmlReader::Until(const char*& p, std::string_view stop,
                      const char* what, std::string* out) {
  const char* const start = p;
  const char* run = p;
  for (;;) {
    if (*p == stop[0] && StartsWith(p, stop)) break;
    if (p == end_) {
      Fail(start, Problem::kMalformed, std::string(what) + " that does not end");
      return false;
    }
    if (*p == '\r' && out != nullptr) {
      out->append(run, p);
      *out += '\n';
      p += p[1] == '\n' ? 2 : 1;
      run = p;
      continue;
    }
    const unsigned char b = U(*p);
    if (b >= 0x20 && b < 0x80) {
      ++p;
    } else if (b == '\t' || b == '\n' || b == '\r') {
      ++p;
    } else if (!Character(p)) {
      return false;
    }
  }
  if (out != nullptr) out->append(run, p);
  p += stop.size();
  return true;
}

bool XmlReader::Comment(const char*& p) {
  // "--" may only end it.
  p += 4;
  if (!Until(p, "--", "a comment", nullptr)) return false;
  if (*p != '>') {
    Fail(p - 2, Problem::kMalformed, "'--' inside a comment");
    return false;
  }
  ++p;
  return true;
}

bool XmlReader::ProcessingInstruction(const char*& p) {
  const char* const start = p;
  p += 2;
  std::string_view target;
  if (!ReadName(p, target)) {
    Fail(start, Problem::kMalformed,
         "a processing instruction without a name");
    return false;
  }
  if (target.size() == 3 && (target[0] | 0x20) == 'x' &&
      (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l') {
    Fail(start, Problem::kMalformed,
         "an XML declaration that is not at the start of the document");
    return false;
  }
  // Namespaces in XML keep a colon out of every name but an element's and
  // an attribute's.
  if (target.find(':') != std::string_view::npos) {
    Fail(start, Problem::kMalformed,
         "a processing instruction whose name holds a ':'");
    return false;
  }
  if (StartsWith(p, "?>")) {
    p += 2;
    return true;
  }
  if (!kClasses.space[U(*p)]) {
    Fail(start, Problem::kMalformed,
         "a processing instruction that is not well-formed");
    return false;
  }
  return Until(p, "?>", "a processing instruction", nullptr);
}

void XmlReader::SkipSpace(const char*& p) const {
  while (kClasses.space[U(*p)]) ++p;
}

bool XmlReader::Declaration() {
  // <?xml version="1.x" encoding="..." standalone="yes|no"?>, each part
  // but the version left out or not, in this order.
  const char* const start = p_;
  const char* p = p_ + 5;
  const auto malformed = [&] {
    Fail(start, Problem::kMalformed, "an XML declaration that is not well-formed");
    return false;
  };
  // Passes over space (true if there was any).
  const auto space = [&p, this] {
    const char* const before = p;
    SkipSpace(p);
    return p != before;
  };
  // The value after `name`, = and a quote.
  const auto value = [&](std::string_view name, std::string_view& v) {
    if (!StartsWith(p, name)) return false;
    p += name.size();
    space();
    if (*p != '=') return false;
    ++p;
    space();
    const char quote = *p;
    if (quote != '"' && quote != '\'') return false;
    const char* const begin = ++p;
    while (*p != quote && p != end_ && *p != '>') ++p;
    if (*p != quote) return false;
    v = std::string_view(begin, static_cast<size_t>(p - begin));
    ++p;
    return true;
  };
  std::string_view version, encoding, standalone;
  if (!space() || !value("version", version)) return malformed();
  if (version.size() < 3 || version.substr(0, 2) != "1.") return malformed();
  for (char c : version.substr(2)) {
    if (c < '0' || c > '9') return malformed();
  }
  bool spaced = space();
  if (spaced && StartsWith(p, "encoding")) {
    if (!value("encoding", encoding) || encoding.empty()) return malformed();
    for (size_t i = 0; i < encoding.size(); ++i) {
      const char c = encoding[i];
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      const bool other = (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                         c == '-';
      if (!letter && (i == 0 || !other)) return malformed();
    }
    constexpr std::string_view kUtf8 = "utf-8";
    bool utf8 = encoding.size() == kUtf8.size();
    for (size_t i = 0; utf8 && i < kUtf8.size(); ++i) {
      utf8 = (encoding[i] | 0x20) == kUtf8[i];
    }
    if (!utf8) {
      Fail(start, Problem::kNotUtf8,
           "it declares the encoding " + std::string(encoding));
      return false;
    }
    spaced = space();
  }
  if (spaced && StartsWith(p, "standalone")) {
    if (!value("standalone", standalone) ||
        (standalone != "yes" && standalone != "no")) {
      return malformed();
    }
    space();
  }
  if (!StartsWith(p, "?>")) return malformed();
  p_ = p + 2;
  return true;
}

XmlReader::Event XmlReader::Prolog() {
  if (StartsWith(p_, "\xFE\xFF") || StartsWith(p_, "\xFF\xFE")) {
    return Fail(p_, Problem::kNotUtf8, "it is in UTF-16");
  }
  if (StartsWith(p_, "\xEF\xBB\xBF")) p_ += 3;
  if (StartsWith(p_, "<?xml") &&
      (kClasses.space[U(p_[5])] || p_[5] == '?')) {
    if (!Declaration()) return kError;
  }
  return Misc(true);
}

XmlReader::Event XmlReader::Misc(bool before_root) {
  for (;;) {
    SkipSpace(p_);
    if (*p_ == '<') {
      if (StartsWith(p_, "<!--")) {
        if (!Comment(p_)) return kError;
        continue;
      }
      if (p_[1] == '?') {
        if (!ProcessingInstruction(p_)) return kError;
        continue;
      }
      if (StartsWith(p_, "<!DOCTYPE")) {
        return Fail(p_, Problem::kDoctype, "a DOCTYPE");
      }
      if (before_root) return StartTag();
      return Fail(p_, Problem::kMalformed, "markup after the root element");
    }
    if (p_ == end_) {
      return before_root ? Fail(p_, Problem::kMalformed, "no root element")
                         : kEnd;
    }
    return Fail(p_, Problem::kMalformed,
                before_root ? "text before the root element"
                            : "text after the root element");
  }
}

bool XmlReader::PlainElementText(std::string_view& text) {
  if (state_ != State::kContent || close_) return false;
  const char* p = p_;
  while (kClasses.text[U(*p)]) ++p;
  if (*p != '<' || p[1] != '/') return false;
  const std::string_view open = open_.back();
  const char* const name = p + 2;
  if (static_cast<size_t>(end_ - name) <= open.size()) return false;
  for (size_t i = 0; i < open.size(); ++i) {
    if (name[i] != open[i]) return false;
  }
  if (name[open.size()] != '>') return false;
  text = std::string_view(p_, static_cast<size_t>(p - p_));
  p_ = name + open.size() + 1;
  name_ = open;
  attribute_count_ = 0;
  close_ = true;
  return true;
}

bool XmlReader::PlainChildText(std::string_view child,
                               std::string_view& text) {
  if (state_ != State::kContent || close_ ||
      open_.size() == static_cast<size_t>(kMaxXmlDepth)) {
    return false;
  }
  // Each compare stops at the document's terminating NUL, which no name
  // holds.
  const auto begins = [](const char* q, std::string_view with) {
    for (size_t i = 0; i < with.size(); ++i) {
      if (q[i] != with[i]) return false;
    }
    return true;
  };
  const auto name_at = [&begins](const char* p, std::string_view name) {
    if (name.size() == 1) return p[0] == name[0] && p[1] == '>';
    return begins(p, name) && p[name.size()] == '>';
  };
  const char* p = p_;
  if (p[0] != '<') return false;
  const char* start = p + child.size() + 2;
  if (!name_at(p + 1, child)) {
    // <t xml:space="preserve">, as spreadsheet programs write a text of
    // leading or trailing spaces: the prefix xml is bound to its namespace
    // by definition, and the attribute changes no text this reader gives.
    constexpr std::string_view kPreserve = " xml:space=\"preserve\">";
    if (!begins(p + 1, child) || !begins(p + 1 + child.size(), kPreserve)) {
      return false;
    }
    start = p + 1 + child.size() + kPreserve.size();
  }
  p = start;
  while (kClasses.text[U(*p)]) ++p;
  if (p[0] != '<' || p[1] != '/' || !name_at(p + 2, child)) return false;
  const char* const end = p + child.size() + 3;
  if (end[0] != '<' || end[1] != '/' || !name_at(end + 2, open_.back())) {
    return false;
  }
  text = std::string_view(start, static_cast<size_t>(p - start));
  p_ = end + open_.back().size() + 3;
  name_ = open_.back();
  attribute_count_ = 0;
  close_ = true;
  return true;
}

XmlReader::Event XmlReader::Text() {
  // Plain text up to a tag, as nearly all is: the text as written.
  const char* p = p_;
  while (kClasses.text[U(*p)]) ++p;
  if (*p == '<' && p[1] != '!' && p[1] != '?' && p != p_) {
    text_ = std::string_view(p_, static_cast<size_t>(p - p_));
    p_ = p;
    return kText;
  }
  return MixedText(p);
}

XmlReader::Event XmlReader::MixedText(const char* p) {
  // The text up to the next tag, in one piece as written as long as it can
  // be, else put together in buffer_. The text from p_ to `p` is plain.
  const char* const start = p_;
  const char* run = p_;  // What is not yet in buffer_.
  bool built = false;
  const auto flush = [&] {
    if (!built) buffer_.clear();
    built = true;
    buffer_.append(run, p);
  };
  for (;;) {
    while (kClasses.text[U(*p)]) ++p;
    const char c = *p;
    if (c == '<') {
      if (p[1] == '!') {
        if (StartsWith(p, "<!--")) {
          flush();
          if (!Comment(p)) return kError;
        } else if (StartsWith(p, "<![CDATA[")) {
          flush();
          p += 9;
          if (!Until(p, "]]>", "a CDATA section", &buffer_)) return kError;
        } else if (StartsWith(p, "<!DOCTYPE")) {
          return Fail(p, Problem::kDoctype, "a DOCTYPE");
        } else {
          return Fail(p, Problem::kMalformed,
                      "a '<!' that begins no comment or CDATA section");
        }
        run = p;
        continue;
      }
      if (p[1] == '?') {
        flush();
        if (!ProcessingInstruction(p)) return kError;
        run = p;
        continue;
      }
      break;  // A tag.
    }
    if (c == '&') {
      flush();
      if (!Reference(p, &buffer_)) return kError;
      run = p;
    } else if (c == '\r') {
      flush();
      buffer_ += '\n';
      p += p[1] == '\n' ? 2 : 1;
      run = p;
    } else if (c == ']') {
      if (p[1] == ']' && p[2] == '>') {
        return Fail(p, Problem::kMalformed, "']]>' in text");
      }
      ++p;
    } else if (p == end_) {
      return Fail(p, Problem::kMalformed,
                  "the document ends inside the element <" +
                      std::string(open_.back()) + ">");
    } else if (!Character(p)) {
      return kError;
    }
  }
  if (built) {
    flush();
    text_ = buffer_;
  } else {
    text_ = std::string_view(start, static_cast<size_t>(p - start));
  }
  p_ = p;
  if (!text_.empty()) return kText;
  return p[1] == '/' ? EndTag() : StartTag();
}

XmlReader::Event XmlReader::TagFault(Fault fault, const char* where,
                                     std::string_view name) {
  const std::string quoted(name);
  switch (fault) {
    case Fault::kNoTag:
      return Fail(where, Problem::kMalformed, "a '<' that begins no tag");
    case Fault::kUnended:
      return Fail(where, Problem::kMalformed, "a tag that does not end");
    case Fault::kBadTag:
      return Fail(where, Problem::kMalformed,
                  "a tag <" + quoted + "> that is not well-formed");
    case Fault::kNoValue:
      return Fail(where, Problem::kMalformed,
                  "the attribute " + quoted + " without a value");
    case Fault::kNoQuotes:
      return Fail(where, Problem::kMalformed,
                  "the value of the attribute " + quoted + " without quotes");
    case Fault::kLessThan:
      return Fail(where, Problem::kMalformed,
                  "a '<' in the value of the attribute " + quoted);
    case Fault::kTwice:
      return Fail(where, Problem::kMalformed,
                  "the attribute " + quoted + " given twice");
    case Fault::kManyAttributes:
      return Fail(where, Problem::kTooDeep,
                  "an element of more than " +
                      std::to_string(kMaxXmlAttributes) + " attributes");
    case Fault::kDeep:
      return Fail(where, Problem::kTooDeep,
                  "elements nested more than " +
                      std::to_string(kMaxXmlDepth) + " deep");
  }
  return kError;
}

XmlReader::Event XmlReader::StartTag() {
  const char* const start = p_;
  const char* p = p_ + 1;
  const char* const name_end = NameEnd(p);
  if (name_end == p) return TagFault(Fault::kNoTag, start, {});
  const std::string_view name(p, static_cast<size_t>(name_end - p));
  p = name_end;
  size_t count = 0;
  uint64_t initials = 0;  // A bit for each first byte of a name read.
  for (;;) {
    // After the name or a value: the end of the tag, or space and an
    // attribute; nearly always one space and a name.
    const char* const before = p;
    const char* attribute_end;
    if (*p == ' ' && kClasses.name_start[U(p[1])]) {
      ++p;
      attribute_end = NameEndAfterAscii(p);
    } else {
      if (*p == '>') {
        ++p;
        break;
      }
      if (*p == '/' && p[1] == '>') {
        p += 2;
        state_ = State::kEmptyEnd;
        break;
      }
      SkipSpace(p);
      if (p == before || *p == '>' || *p == '/') {
        if (p != before) continue;
        return p == end_ ? TagFault(Fault::kUnended, start, name)
                         : TagFault(Fault::kBadTag, p, name);
      }
      attribute_end = NameEnd(p);
    }
    if (attribute_end == p) {
      return p == end_ ? TagFault(Fault::kUnended, start, name)
                       : TagFault(Fault::kBadTag, p, name);
    }
    const std::string_view attribute(p, static_cast<size_t>(attribute_end - p));
    p = attribute_end;
    char quote;
    if (p[0] == '=' && (p[1] == '"' || p[1] == '\'')) {
      quote = p[1];  // name="value", as nearly always.
      ++p;
    } else {
      if (*p != '=') {
        SkipSpace(p);
        if (*p != '=') return TagFault(Fault::kNoValue, p, attribute);
      }
      ++p;
      quote = *p;
      if (quote != '"' && quote != '\'') {
        SkipSpace(p);
        quote = *p;
        if (quote != '"' && quote != '\'') {
          return TagFault(Fault::kNoQuotes, p, attribute);
        }
      }
    }
    const char* const value = ++p;
    bool plain = true;
    for (;;) {
      while (kClasses.value[U(*p)]) ++p;
      const char c = *p;
      if (c == quote) break;
      if (c == '"' || c == '\'') {
        ++p;
      } else if (c == '<') {
        return TagFault(Fault::kLessThan, p, attribute);
      } else if (c == '&') {
        plain = false;
        const char* q = p;
        if (!Reference(q, nullptr)) return kError;
        p = q;
      } else if (c == '\t' || c == '\n' || c == '\r') {
        plain = false;
        ++p;
      } else if (p == end_) {
        return TagFault(Fault::kUnended, start, name);
      } else {
        const char* q = p;
        if (!Character(q)) return kError;
        p = q;
      }
    }
    if (count == static_cast<size_t>(kMaxXmlAttributes)) {
      return TagFault(Fault::kManyAttributes, start, name);
    }
    // Names are compared only where one began with the same byte (mod 64)
    // before: in nearly every tag, none did.
    const uint64_t initial = uint64_t{1} << (U(attribute[0]) & 63);
    if (initials & initial) {
      for (size_t i = 0; i < count; ++i) {
        if (attributes_[i].name == attribute) {
          return TagFault(Fault::kTwice, before, attribute);
        }
      }
    }
    initials |= initial;
    Attribute& a = attributes_[count++];
    a.name = attribute;
    a.raw = std::string_view(value, static_cast<size_t>(p - value));
    a.plain = plain;
    ++p;  // The closing quote.
  }
  if (open_.size() == static_cast<size_t>(kMaxXmlDepth)) {
    return TagFault(Fault::kDeep, start, name);
  }
  open_.push_back(name);
  attribute_count_ = count;
  name_ = name;
  tag_ = start;
  p_ = p;
  return kStartTag;
}

XmlReader::Event XmlReader::EndTag() {
  const char* const start = p_;
  const char* p = p_ + 2;
  // Nearly always the name of the element open, and '>'.
  const std::string_view open = open_.back();
  size_t same = 0;
  if (static_cast<size_t>(end_ - p) > open.size()) {
    while (same < open.size() && p[same] == open[same]) ++same;
  }
  if (same == open.size() && p[same] == '>') {
    close_ = true;
    name_ = open;
    attribute_count_ = 0;
    p_ = p + open.size() + 1;
    return kEndTag;
  }
  std::string_view name;
  if (!ReadName(p, name)) {
    return Fail(start, Problem::kMalformed, "an end tag without a name");
  }
  SkipSpace(p);
  if (*p != '>') {
    return Fail(start, Problem::kMalformed,
                "an end tag </" + std::string(name) + "> that is not well-formed");
  }
  if (name != open_.back()) {
    return Fail(start, Problem::kMalformed,
                "the end tag </" + std::string(name) + "> where </" +
                    std::string(open_.back()) + "> belongs");
  }
  close_ = true;
  name_ = name;
  attribute_count_ = 0;
  p_ = p + 1;
  return kEndTag;
}
