// Namespaces in XML 1.0 over XmlReader's tokens: each element and attribute
// named by its namespace (the URI that its prefix, or for an element without
// one the default namespace, is bound to) and its local name, as expat reads
// in its namespace mode. What the namespaces make not well-formed is refused
// as XmlReader refuses the rest: a name that is no qualified name (two
// colons, or a colon at either end), a prefix that nothing binds, two
// attributes of one namespace and local name, a prefix declared empty, the
// prefixes xml and xmlns or their namespaces bound otherwise than XML says.
// The namespace declarations themselves are no attributes here.

#ifndef STATIONEDIT_XMLNAMESPACES_H_
#define STATIONEDIT_XMLNAMESPACES_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xmlreader.h"

// Namespace declarations in force at once that a document may have (but the
// xml prefix's own): a workbook's part makes about ten.
inline constexpr int kMaxXmlNamespaces = 100;

class NamespaceReader {
 public:
  using Event = XmlReader::Event;
  using Problem = XmlReader::Problem;

  // A namespace that the reader's user tells apart, by its number; two
  // URIs may share one (two versions of one vocabulary).
  struct Known {
    std::string_view uri;
    int id;
  };
  static constexpr int kNoNamespace = -1;     // A name in no namespace.
  static constexpr int kOtherNamespace = -2;  // In one not among `known`.

  // Reads `document` as XmlReader does; `known` must outlive the reader.
  NamespaceReader(std::string_view document, std::span<const Known> known);
  NamespaceReader(const NamespaceReader&) = delete;
  NamespaceReader& operator=(const NamespaceReader&) = delete;

  // The next event, as XmlReader::Next() gives it.
  Event Next() {
    if (pop_) {
      // The element whose end was the last event takes its bindings along.
      pop_ = false;
      if (bindings_.size() > pop_to_) Unbind();
    }
    const Event event = xml_.Next();
    if (event == XmlReader::kStartTag) {
      // Nearly always, neither the element nor an attribute has a prefix
      // and none declares one: then the element is in the default namespace
      // and its attributes are XmlReader's.
      Open& open = open_[depth()];
      open.mark = bindings_.size();
      plain_ = !HasColon(xml_.name());
      for (size_t i = 0; plain_ && i < xml_.attribute_count(); ++i) {
        const std::string_view attribute = xml_.attribute_name(i);
        plain_ = attribute[0] != 'x' && !HasColon(attribute);
      }
      if (!plain_) return Start();
      open.binding = default_;
      open.space = default_space_;
      open.local = xml_.name();
      return event;
    }
    if (event == XmlReader::kEndTag) {
      pop_ = true;
      pop_to_ = open_[depth()].mark;
    }
    return event;
  }

  // Of kStartTag and kEndTag: the element's namespace (the id of a known
  // one, kNoNamespace or kOtherNamespace), its URI ("" for none), its local
  // name and its name as written.
  int space() const { return open_[depth()].space; }
  std::string_view uri() const { return UriOf(open_[depth()].binding); }
  std::string_view local() const { return open_[depth()].local; }
  std::string_view name() const { return xml_.name(); }
  // As XmlReader::depth().
  int depth() const { return xml_.depth(); }

  // The attributes of kStartTag, in the order written, but for the
  // namespace declarations; an attribute without a prefix is in no
  // namespace. A value stays valid until the next event.
  size_t attribute_count() const {
    return plain_ ? xml_.attribute_count() : count_;
  }
  int attribute_space(size_t i) const {
    return plain_ ? kNoNamespace : attributes_[i].space;
  }
  std::string_view attribute_uri(size_t i) const {
    return plain_ ? std::string_view() : UriOf(attributes_[i].binding);
  }
  std::string_view attribute_local(size_t i) const {
    return plain_ ? xml_.attribute_name(i) : attributes_[i].local;
  }
  std::string_view attribute_value(size_t i) {
    return xml_.attribute_value(plain_ ? i : attributes_[i].index);
  }
  // The value of the last start tag's attribute of namespace `space`
  // (kNoNamespace for one without a prefix) and local name `local`, or "".
  std::string_view Attribute(int space, std::string_view local);

  // Right after a kStartTag: where the element holds nothing but one
  // element of the default namespace, of namespace `space` and local name
  // `local`, without attributes, of plain text as XmlReader's
  // PlainChildText() takes it: that text, and both elements are over (no
  // event of either follows). Otherwise false, and nothing read.
  bool PlainChildText(int space, std::string_view local,
                      std::string_view& text) {
    if (default_space_ != space || space < 0 ||
        !xml_.PlainChildText(local, text)) {
      return false;
    }
    pop_ = true;
    pop_to_ = open_[depth()].mark;
    return true;
  }

  // As XmlReader's.
  std::string_view text() const { return xml_.text(); }
  Problem problem() const { return xml_.problem(); }
  const std::string& cause() const { return xml_.cause(); }
  int line() const { return xml_.line(); }

 private:
  struct Binding {
    std::string_view prefix;  // "" for the default namespace.
    std::string uri;          // "" where a declaration undoes the default.
    int space;
    // The first binding in force of the same URI: two names of equal
    // `same_uri` are of one namespace.
    size_t same_uri;
    int previous_default;  // Of a default declaration: the one it hides.
  };
  struct Open {
    int space = kNoNamespace;
    int binding = -1;  // Of its namespace; -1 for none.
    std::string_view local;
    size_t mark = 0;  // The bindings in force before its declarations.
  };
  struct Name {
    int space;
    int binding;
    std::string_view local;
    size_t index;  // Of the attribute in XmlReader's order.
  };

  static bool HasColon(std::string_view name) {
    for (const char c : name) {
      if (c == ':') return true;
    }
    return false;
  }
  // The start tag of an element whose names need their namespaces.
  Event Start();
  bool ResolveAttributes();
  void Unbind();
  bool Declare(std::string_view attribute, std::string_view uri);
  // The namespace and local name of `written`, a name with a colon, into
  // `name`; false, with the fault set, where it is no qualified name or its
  // prefix is bound to none.
  bool Resolve(std::string_view written, bool element, Name& name);
  bool NoAttributeTwice();
  int SpaceOf(std::string_view uri) const;
  std::string_view UriOf(int binding) const {
    return binding < 0 ? std::string_view() : bindings_[binding].uri;
  }
  Event Refuse(std::string cause);

  XmlReader xml_;
  std::span<const Known> known_;
  std::vector<Binding> bindings_;     // In force, innermost last; xml's first.
  int default_ = -1;                  // The default namespace's binding,
  int default_space_ = kNoNamespace;  // and its space.
  bool pop_ = false;  // The last event ended an element: its bindings go.
  size_t pop_to_ = 0;
  Open open_[kMaxXmlDepth + 1];
  // The attributes, but where `plain_`: then they are XmlReader's, none
  // with a prefix and none a declaration, as nearly every element's.
  bool plain_ = true;
  Name attributes_[kMaxXmlAttributes];
  size_t count_ = 0;
};

#endif  // STATIONEDIT_XMLNAMESPACES_H_
