// Any bytes as an XML document, read by NamespaceReader (XmlReader's tokens
// with namespaces) and by expat in its namespace mode, a parser of its own
// lineage: both take it or both refuse it, and where they take it they read
// the same elements, attributes and texts, each name as its namespace URI
// and local name. Allowed to differ, as documented in xmlreader.h and
// xmlnamespaces.h: a DOCTYPE, another encoding than UTF-8, and past the
// limits of depth, attributes and namespace declarations, which the reader
// refuses; names of characters beyond ASCII, where XmlReader takes XML
// 1.0's fifth edition and expat an older table; the version of an XML
// declaration, which expat does not check.
//
// And the same bytes as the text of cell D2 of a workbook's worksheet: the
// workbook reader refuses the workbook when expat finds the worksheet not
// well-formed, and where the cell stays one cell of one text, its field is
// the text expat reads there, converted as the format says.

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "readworkbook.h"
#include "sheet.h"
#include "workbook.h"
#include "xmlnamespaces.h"
#include "zip.h"

namespace {

const char kBadDeclaration[] = "an XML declaration that is not well-formed";

// What separates a name's namespace URI from its local name in expat's
// names: a character no URI holds, as XML allows none.
constexpr char kSeparator = '\x01';

// A name as expat gives it in its namespace mode.
std::string Expanded(std::string_view uri, std::string_view local) {
  return uri.empty() ? std::string(local)
                     : std::string(uri) + kSeparator + std::string(local);
}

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
  XML_Parser parser = XML_ParserCreateNS(nullptr, kSeparator);
  t.parser = parser;
  XML_SetUserData(parser, &t);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  XML_SetStartDoctypeDeclHandler(parser, OnDoctype);
  const bool good =
      XML_Parse(parser, document.data(), static_cast<int>(document.size()),
                XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  t.Flush();
  return good && !t.doctype;
}

// Whether NamespaceReader takes `document`, and what it read.
XmlReader::Problem Ours(const std::string& document, Transcript& t,
                        std::string& cause) {
  NamespaceReader reader(document, {});
  for (;;) {
    switch (reader.Next()) {
      case XmlReader::kStartTag:
        t.Start(Expanded(reader.uri(), reader.local()));
        for (size_t i = 0; i < reader.attribute_count(); ++i) {
          t.Attribute(
              Expanded(reader.attribute_uri(i), reader.attribute_local(i)),
              reader.attribute_value(i));
        }
        break;
      case XmlReader::kEndTag:
        t.End(Expanded(reader.uri(), reader.local()));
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
  const auto high = [](char c) {
    return static_cast<unsigned char>(c) >= 0x80;
  };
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
      for (i += 2;
           i < document.size() && document[i] != ' ' && document[i] != '?';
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

// What expat reads of the worksheet as cell D2: the text of the <t>
// elements of its <is>, and whether that is all there is to see (one row
// 2 of one cell, D2, of an inline text whose <t> hold only text).
struct CellText {
  std::vector<std::string> open;  // The elements open, outermost first.
  std::string text;
  int cells = 0, rows = 0, items = 0;
  bool plain = true;
  XML_Parser parser = nullptr;
};

// The local name of an element of the workbook's namespace, "" of any
// other.
std::string LocalOf(const XML_Char* name) {
  const std::string ours = std::string(kSpreadsheetMlNamespace) + kSeparator;
  const std::string expanded = name;
  return expanded.substr(0, ours.size()) == ours ? expanded.substr(ours.size())
                                                 : std::string();
}

void XMLCALL OnCellStart(void* data, const XML_Char* name,
                         const XML_Char** attributes) {
  auto* c = static_cast<CellText*>(data);
  const std::string element = LocalOf(name);
  const size_t depth = c->open.size();
  if (element == "row") ++c->rows;
  if (element == "c") ++c->cells;
  // Inside <worksheet><sheetData><row><c><is>: <t>, or <r> and its <t>;
  // anything else inside a cell is more than one text.
  const bool in_cell = depth >= 4;
  const bool text_element =
      (depth == 5 && (element == "t" || element == "r")) ||
      (depth == 6 && element == "t" && c->open[5] == "r") ||
      (depth == 6 && c->open[5] == "r" && element == "rPr") ||
      (depth == 7 && c->open[6] == "rPr");
  if (in_cell && depth > 4 && !text_element) c->plain = false;
  // One <is>, as the reader reads the first alone.
  if (in_cell && depth == 4 &&
      (element != "is" || (c->rows == 2 && ++c->items > 1))) {
    c->plain = false;
  }
  if (element == "c" && c->rows == 2 &&
      (attributes[0] == nullptr || std::string(attributes[0]) != "r" ||
       std::string(attributes[1]) != "D2")) {
    c->plain = false;
  }
  c->open.push_back(element);
}

void XMLCALL OnCellEnd(void* data, const XML_Char*) {
  static_cast<CellText*>(data)->open.pop_back();
}

void XMLCALL OnCellText(void* data, const XML_Char* text, int size) {
  auto* c = static_cast<CellText*>(data);
  if (c->rows == 2 && !c->open.empty() && c->open.back() == "t" &&
      c->open.size() >= 6) {
    c->text.append(text, static_cast<size_t>(size));
  }
}

void XMLCALL OnCellDoctype(void* data, const XML_Char*, const XML_Char*,
                           const XML_Char*, int) {
  XML_StopParser(static_cast<CellText*>(data)->parser, XML_FALSE);
}

bool ExpatCell(const std::string& document, CellText& c) {
  XML_Parser parser = XML_ParserCreateNS(nullptr, kSeparator);
  c.parser = parser;
  XML_SetUserData(parser, &c);
  XML_SetElementHandler(parser, OnCellStart, OnCellEnd);
  XML_SetCharacterDataHandler(parser, OnCellText);
  XML_SetStartDoctypeDeclHandler(parser, OnCellDoctype);
  const bool good =
      XML_Parse(parser, document.data(), static_cast<int>(document.size()),
                XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return good;
}

// A workbook whose worksheet is `worksheet`.
std::string WorkbookOf(const std::string& worksheet) {
  const std::string rel =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  ZipWriter zip;
  zip.Add("xl/workbook.xml",
          std::string("<workbook xmlns=\"") + kSpreadsheetMlNamespace +
              "\" xmlns:r=\"" + kRelationshipsNamespace +
              "\"><sheets><sheet name=\"Stations\" r:id=\"a\"/></sheets>"
              "</workbook>");
  zip.Add("xl/_rels/workbook.xml.rels",
          std::string("<Relationships xmlns=\"") +
              kPackageRelationshipsNamespace +
              "\"><Relationship Id=\"a\" Type=\"" + rel +
              "worksheet\" Target=\"s.xml\"/></Relationships>");
  zip.Add("xl/s.xml", worksheet);
  return zip.Finish();
}

// The input as the text of D2, read by the workbook reader and by expat.
void CheckCell(std::string_view input) {
  std::string header;
  for (int column = 0; column < kFieldsPerLine; ++column) {
    header += "<c t=\"inlineStr\"><is><t>" +
              std::string(kColumns[column].name) + "</t></is></c>";
  }
  const std::string worksheet =
      std::string("<worksheet xmlns=\"") + kSpreadsheetMlNamespace +
      "\"><sheetData><row r=\"1\">" + header +
      "</row><row r=\"2\"><c r=\"D2\" t=\"inlineStr\"><is><t>" +
      std::string(input) + "</t></is></c></row></sheetData></worksheet>";
  CellText expat;
  const bool expat_takes = ExpatCell(worksheet, expat);
  const Sheet sheet = ReadWorkbook(WorkbookOf(worksheet));
  const std::string& refusal = sheet.refusal;
  if (!expat_takes) {
    Check(!refusal.empty() || NamesBeyondAscii(worksheet));
    return;
  }
  if (!refusal.empty()) {
    // Only what XmlReader refuses and expat takes, as above.
    Check(refusal.find("holds far more than") != std::string::npos ||
          (refusal.find("not well-formed") != std::string::npos &&
           NamesBeyondAscii(worksheet)) ||
          (refusal.find("DOCTYPE") != std::string::npos) || !expat.plain ||
          expat.rows != 2 || expat.cells != 13);
    return;
  }
  if (!expat.plain || expat.rows != 2 || expat.cells != 13) return;
  std::string bytes;
  CellBytes(expat.text, bytes);
  Check(sheet.line_count == (bytes.empty() ? 0 : 1));
  if (sheet.line_count == 1) {
    const SheetField& field = sheet.lines[0].fields[kLabel1Column];
    Check(field.text == std::string_view(bytes).substr(0, kMaxFieldLength));
    Check(field.length == bytes.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 1 && data[0] == 'D') {
    CheckCell(
        std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
  }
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
