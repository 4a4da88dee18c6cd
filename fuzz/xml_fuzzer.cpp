// Any bytes as an XML document, read by XmlReader and by expat, a parser
// of its own lineage: both take it or both refuse it, and where they take
// it they read the same elements, attributes and texts. Allowed to differ,
// as documented in xmlreader.h: a DOCTYPE, another encoding than UTF-8,
// and past the limits of depth and attributes, which XmlReader refuses;
// names of characters beyond ASCII, where XmlReader takes XML 1.0's fifth
// edition and expat an older table.

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xmlreader.h"

namespace {

const char kBadDeclaration[] = "an XML declaration that is not well-formed";

void Check(bool holds) {
  if (!holds) std::abort();
}

// What a parser read: "(name", " attribute=value", "'text", ")name", one
// a line; texts between two tags as one.
struct Transcript {
  std::string lines, text;
  bool doctype = false;
  XML_Parser parser = nullptr;

  void Flush() {
    if (!text.empty()) lines += "'" + text + "\n";
    text.clear();
  }
  void Start(std::string_view name) {
    Flush();
    lines += "(" + std::string(name) + "\n";
  }
  void Attribute(std::string_view name, std::string_view value) {
    lines += " " + std::string(name) + "=" + std::string(value) + "\n";
  }
  void End(std::string_view name) {
    Flush();
    lines += ")" + std::string(name) + "\n";
  }
};

void XMLCALL OnStart(void* data, const XML_Char* name,
                     const XML_Char** attributes) {
  auto* t = static_cast<Transcript*>(data);
  t->Start(name);
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    t->Attribute(attributes[i], attributes[i + 1]);
  }
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
  static_cast<Transcript*>(data)->End(name);
}

void XMLCALL OnText(void* data, const XML_Char* text, int size) {
  static_cast<Transcript*>(data)->text.append(text, static_cast<size_t>(size));
}

void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*,
                       const XML_Char*, int) {
  auto* t = static_cast<Transcript*>(data);
  t->doctype = true;
  XML_StopParser(t->parser, XML_FALSE);
}

// Whether expat takes `document`, and what it read.
bool Expat(const std::string& document, Transcript& t) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  t.parser = parser;
  XML_SetUserData(parser, &t);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  XML_SetStartDoctypeDeclHandler(parser, OnDoctype);
  const bool good = XML_Parse(parser, document.data(),
                              static_cast<int>(document.size()),
                              XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  t.Flush();
  return good && !t.doctype;
}

// Whether XmlReader takes `document`, and what it read.
XmlReader::Problem Ours(const std::string& document, Transcript& t,
                        std::string& cause) {
  XmlReader reader(document);
  for (;;) {
    switch (reader.Next()) {
      case XmlReader::kStartTag:
        t.Start(reader.name());
        for (size_t i = 0; i < reader.attribute_count(); ++i) {
          t.Attribute(reader.attribute_name(i), reader.attribute_value(i));
        }
        break;
      case XmlReader::kEndTag:
        t.End(reader.name());
        break;
      case XmlReader::kText:
        Check(!reader.text().empty());
        t.text += reader.text();
        break;
      case XmlReader::kEnd:
        t.Flush();
        return XmlReader::Problem::kNone;
      case XmlReader::kError:
        Check(!reader.cause().empty() && reader.line() >= 1);
        cause = reader.cause();
        return reader.problem();
    }
  }
}

// Whether a name in the document may hold a character beyond ASCII: a
// byte above 0x7F in a tag outside its quoted values, or in the name of a
// processing instruction.
bool NamesBeyondAscii(std::string_view document) {
  const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  size_t i = 0;
  const auto past = [&](std::string_view end) {
    const size_t at = document.find(end, i);
    i = at == std::string_view::npos ? document.size() : at + end.size();
  };
  while (i < document.size()) {
    const std::string_view rest = document.substr(i);
    if (rest.substr(0, 4) == "<!--") {
      i += 4;
      past("-->");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      i += 9;
      past("]]>");
    } else if (rest.substr(0, 2) == "<?") {
      for (i += 2; i < document.size() && document[i] != ' ' &&
                   document[i] != '?';
           ++i) {
        if (high(document[i])) return true;
      }
      past("?>");
    } else if (rest[0] == '<') {
      char quote = 0;
      for (++i; i < document.size() && (quote != 0 || document[i] != '>');
           ++i) {
        const char c = document[i];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (high(c)) {
          return true;
        }
      }
    } else {
      ++i;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string document(reinterpret_cast<const char*>(data), size);
  Transcript theirs, ours;
  std::string cause;
  const bool expat_takes = Expat(document, theirs);
  switch (Ours(document, ours, cause)) {
    case XmlReader::Problem::kNone:
      if (!expat_takes) Check(NamesBeyondAscii(document));
      if (expat_takes) Check(ours.lines == theirs.lines);
      break;
    case XmlReader::Problem::kMalformed:
      // expat reads the version of an XML declaration without checking it.
      Check(!expat_takes || cause == kBadDeclaration);
      break;
    case XmlReader::Problem::kDoctype:
      Check(!expat_takes);
      break;
    case XmlReader::Problem::kNotUtf8:
    case XmlReader::Problem::kTooDeep:
      break;
  }
  return 0;
}
