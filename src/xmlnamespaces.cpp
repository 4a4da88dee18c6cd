// Namespaces over the XML tokens: the declarations of each start tag bound
// for as long as its element is open, then its name and its attributes'
// names resolved through them.

#include "xmlnamespaces.h"

namespace {

constexpr std::string_view kXmlUri = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsUri = "http://www.w3.org/2000/xmlns/";
constexpr std::string_view kXmlns = "xmlns";

// Whether the character at the start of `rest`, which XmlReader took as a
// NameChar, may begin a name: all may but digits, '-', '.', U+00B7 and the
// combining marks U+0300 to U+036F, U+203F and U+2040.
bool BeginsName(std::string_view rest) {
  const auto b = [&rest](size_t i) {
    return i < rest.size() ? static_cast<unsigned char>(rest[i]) : 0u;
  };
  if ((b(0) >= '0' && b(0) <= '9') || b(0) == '-' || b(0) == '.') return false;
  if (b(0) == 0xC2 && b(1) == 0xB7) return false;
  if ((b(0) == 0xCC && b(1) >= 0x80) || (b(0) == 0xCD && b(1) <= 0xAF)) {
    return false;
  }
  return !(b(0) == 0xE2 &&
           ((b(1) == 0x80 && b(2) == 0xBF) || (b(1) == 0x81 && b(2) == 0x80)));
}

// Whether `name` is a namespace declaration's: xmlns or xmlns:prefix.
inline bool Declares(std::string_view name) {
  return name[0] == 'x' && name.substr(0, kXmlns.size()) == kXmlns &&
         (name.size() == kXmlns.size() || name[kXmlns.size()] == ':');
}

// Where the colon of a qualified name is (npos for a name without one), or
// false where the name is none: a colon first or last, two colons, or one
// before a character that begins no name.
bool FindColon(std::string_view name, size_t& colon) {
  colon = std::string_view::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != ':') continue;
    if (colon != std::string_view::npos || i == 0 || i + 1 == name.size()) {
      return false;
    }
    colon = i;
  }
  return colon == std::string_view::npos || BeginsName(name.substr(colon + 1));
}

}  // namespace

NamespaceReader::NamespaceReader(std::string_view document,
                                 std::span<const Known> known)
    : xml_(document), known_(known) {
  bindings_.reserve(8);
  // The prefix xml is bound without a declaration.
  bindings_.push_back({"xml", std::string(kXmlUri), SpaceOf(kXmlUri), 0, -1});
}

int NamespaceReader::SpaceOf(std::string_view uri) const {
  for (const Known& k : known_) {
    if (k.uri == uri) return k.id;
  }
  return uri.empty() ? kNoNamespace : kOtherNamespace;
}

NamespaceReader::Event NamespaceReader::Refuse(std::string cause) {
  return xml_.Refuse(Problem::kMalformed, std::move(cause));
}

void NamespaceReader::Unbind() {
  while (bindings_.size() > pop_to_) {
    if (bindings_.back().prefix.empty()) {
      default_ = bindings_.back().previous_default;
      default_space_ = default_ < 0 ? kNoNamespace : bindings_[default_].space;
    }
    bindings_.pop_back();
  }
}

NamespaceReader::Event NamespaceReader::Start() {
  Open& open = open_[depth()];
  if (!ResolveAttributes()) return XmlReader::kError;
  const std::string_view element = xml_.name();
  if (HasColon(element)) {
    Name name;
    if (!Resolve(element, true, name)) return XmlReader::kError;
    open.space = name.space;
    open.binding = name.binding;
    open.local = name.local;
  } else {
    // In the default namespace.
    open.binding = default_;
    open.space = default_space_;
    open.local = element;
  }
  return XmlReader::kStartTag;
}

bool NamespaceReader::ResolveAttributes() {
  // The declarations first: they hold for the element's own name and for
  // each of its attributes, wherever they stand among them.
  count_ = 0;
  for (size_t i = 0; i < xml_.attribute_count(); ++i) {
    const std::string_view name = xml_.attribute_name(i);
    if (Declares(name)) {
      if (!Declare(name, xml_.attribute_value(i))) return false;
    } else {
      // An attribute without a prefix is in no namespace.
      attributes_[count_++] = {kNoNamespace, -1, name, i};
    }
  }
  for (size_t k = 0; k < count_; ++k) {
    Name& a = attributes_[k];
    if (HasColon(a.local) && !Resolve(a.local, false, a)) return false;
  }
  return NoAttributeTwice();
}

bool NamespaceReader::Declare(std::string_view attribute,
                              std::string_view uri) {
  const std::string_view prefix = attribute.size() == kXmlns.size()
                                      ? std::string_view()
                                      : attribute.substr(kXmlns.size() + 1);
  size_t colon;
  const auto refuse = [this](std::string cause) {
    Refuse(std::move(cause));
    return false;
  };
  if (!FindColon(attribute, colon)) {
    return refuse("the name " + std::string(attribute) +
                  ", which is no name with a namespace prefix");
  }
  if (!prefix.empty() && uri.empty()) {
    return refuse("the prefix " + std::string(prefix) +
                  " declared empty, which XML 1.0 does not allow");
  }
  if (prefix == kXmlns) return refuse("a declaration of the prefix xmlns");
  const bool xml_prefix = prefix == "xml";
  if (xml_prefix != (uri == kXmlUri)) {
    return refuse(xml_prefix
                      ? "the prefix xml bound to another namespace than its own"
                      : "the namespace of the prefix xml bound to another "
                        "prefix");
  }
  if (uri == kXmlnsUri)
    return refuse("the namespace of xmlns bound to a prefix");
  if (bindings_.size() > static_cast<size_t>(kMaxXmlNamespaces)) {
    xml_.Refuse(Problem::kTooDeep,
                "more than " + std::to_string(kMaxXmlNamespaces) +
                    " namespace declarations in force at once");
    return false;
  }
  const size_t index = bindings_.size();
  size_t same = index;
  for (size_t i = 0; i < index && same == index; ++i) {
    if (bindings_[i].uri == uri) same = bindings_[i].same_uri;
  }
  bindings_.push_back({prefix, std::string(uri), SpaceOf(uri), same, default_});
  if (prefix.empty()) {
    default_ = static_cast<int>(index);
    default_space_ = bindings_.back().space;
  }
  return true;
}

bool NamespaceReader::Resolve(std::string_view written, bool element,
                              Name& name) {
  size_t colon;
  if (!FindColon(written, colon)) {
    Refuse("the name " + std::string(written) +
           ", which is no name with a namespace prefix");
    return false;
  }
  const std::string_view prefix = written.substr(0, colon);
  name.binding = -1;
  for (size_t i = bindings_.size(); i-- > 0;) {
    if (bindings_[i].prefix == prefix) {
      name.binding = static_cast<int>(i);
      break;
    }
  }
  if (name.binding < 0) {
    Refuse(std::string(element ? "the element <" : "the attribute ") +
           std::string(written) + (element ? ">" : "") + ", whose prefix " +
           std::string(prefix) + " no declaration binds");
    return false;
  }
  name.space = bindings_[name.binding].space;
  name.local = written.substr(colon + 1);
  return true;
}

bool NamespaceReader::NoAttributeTwice() {
  // Two attributes written differently (XmlReader refuses the same name
  // twice) may still name one: the same local name in one namespace.
  for (size_t j = 0; j < count_; ++j) {
    const Name& a = attributes_[j];
    if (a.binding < 0) continue;
    for (size_t k = j + 1; k < count_; ++k) {
      const Name& b = attributes_[k];
      if (b.binding >= 0 && a.local == b.local &&
          bindings_[a.binding].same_uri == bindings_[b.binding].same_uri) {
        Refuse("the attributes " + std::string(xml_.attribute_name(a.index)) +
               " and " + std::string(xml_.attribute_name(b.index)) +
               ", one name of one namespace");
        return false;
      }
    }
  }
  return true;
}

std::string_view NamespaceReader::Attribute(int space, std::string_view local) {
  for (size_t i = 0; i < attribute_count(); ++i) {
    if (attribute_space(i) == space && attribute_local(i) == local) {
      return attribute_value(i);
    }
  }
  return {};
}
