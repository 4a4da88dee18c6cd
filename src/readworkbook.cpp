// Reading STATIONS.xlsx: the zip container, the relationships that lead to
// the worksheet, the shared texts, and the worksheet's rows and cells.

#include "readworkbook.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "workbook.h"
#include "zip.h"

namespace {

using Node = rapidxml::xml_node<char>;

// How messages name the places of a workbook: its rows by their numbers,
// a field by its column's name and its cell.
const PlaceNames kRowNames = {
    .line = "row",
    .lines = "station rows",
    .place_columns = "columns A and B",
    .record = "row",
    .stop_names_file = true,
    .cell = CellName,
    .import_tells_warnings = true,
    .first_number = kFirstStationRow,
};

// A reason to refuse the whole file.
struct Refused {
  std::string why;
};

// Whether `name` is `local` with any namespace prefix ("x:c" is "c").
bool NameIs(std::string_view name, std::string_view local) {
  if (name.size() == local.size()) return name == local;
  return name.size() > local.size() &&
         name[name.size() - local.size() - 1] == ':' &&
         name.substr(name.size() - local.size()) == local;
}

bool NameIs(const Node* node, std::string_view local) {
  return NameIs({node->name(), node->name_size()}, local);
}

std::string_view ValueOf(const Node* node) {
  return {node->value(), node->value_size()};
}

// The children of `node` of that local name, whatever their prefix.
template <typename Visit>
void EachChild(const Node* node, std::string_view name, Visit visit) {
  for (const Node* child = node->first_node(); child != nullptr;
       child = child->next_sibling()) {
    if (child->type() == rapidxml::node_element && NameIs(child, name)) {
      visit(child);
    }
  }
}

const Node* Child(const Node* node, std::string_view name) {
  const Node* found = nullptr;
  EachChild(node, name, [&found](const Node* child) {
    if (found == nullptr) found = child;
  });
  return found;
}

// The value of the attribute of that local name, or "".
std::string_view Attribute(const Node* node, std::string_view name) {
  for (const rapidxml::xml_attribute<char>* a = node->first_attribute();
       a != nullptr; a = a->next_attribute()) {
    if (NameIs({a->name(), a->name_size()}, name)) {
      return {a->value(), a->value_size()};
    }
  }
  return {};
}

// What the XML parser may still take for the nodes of the part it parses.
thread_local size_t parse_budget = 0;

struct OverBudget {};

void* AllocateNodes(std::size_t size) {
  if (size > parse_budget) throw OverBudget{};
  parse_budget -= size;
  return new char[size];
}

void FreeNodes(void* block) { delete[] static_cast<char*>(block); }

// A document whose parser takes its nodes from blocks of a budget: a part
// that would need more is refused as soon as it does.
std::unique_ptr<rapidxml::xml_document<char>> NewDocument() {
  auto document = std::make_unique<rapidxml::xml_document<char>>();
  document->set_allocator(AllocateNodes, FreeNodes);
  return document;
}

// Parses `text` (which ends in a NUL) into `document`, in place; `name`
// ("its part xl/...") names it in a refusal.
void ParseXml(rapidxml::xml_document<char>& document, char* text,
           const std::string& name) {
  document.clear();
  parse_budget = kMaxParsedSize;
  try {
    document.parse<rapidxml::parse_no_data_nodes |
                   rapidxml::parse_validate_closing_tags |
                   rapidxml::parse_doctype_node>(text);
  } catch (const rapidxml::parse_error& error) {
    throw Refused{name + " is not well-formed XML (" + error.what() + ")"};
  } catch (const OverBudget&) {
    throw Refused{name + " has far more cells or texts than a sheet of "
                  "stations"};
  }
}

// One part parsed. The text must stay while the document is used.
class Document {
 public:
  Document(std::string text, std::string_view part)
      : text_(std::move(text)), document_(NewDocument()) {
    const std::string name = "its part " + std::string(part);
    if (text_.substr(0, 2) == "\xFF\xFE" || text_.substr(0, 2) == "\xFE\xFF") {
      throw Refused{name + " is not in UTF-8"};
    }
    ParseXml(*document_, text_.data(), name);
    // Entities can only be declared in a DOCTYPE, which no spreadsheet
    // program writes: it is refused wherever it stands, not obeyed. (The
    // document itself has no siblings to ask for.)
    const Node* const root = document_.get();
    const Node* node = root->first_node();
    while (node != nullptr) {
      if (node->type() == rapidxml::node_doctype) {
        throw Refused{name + " declares a DOCTYPE or entities, which no "
                      "spreadsheet program writes"};
      }
      if (node->first_node() != nullptr) {
        node = node->first_node();
        continue;
      }
      while (node != root && node->next_sibling() == nullptr) {
        node = node->parent();
      }
      node = node == root ? nullptr : node->next_sibling();
    }
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The root element, which must have that local name.
  const Node* Root(std::string_view name, std::string_view part) const {
    const Node* root = document_->first_node();
    while (root != nullptr && root->type() != rapidxml::node_element) {
      root = root->next_sibling();
    }
    if (root == nullptr || !NameIs(root, name)) {
      throw Refused{"its part " + std::string(part) + " is not a " +
                    std::string(name)};
    }
    return root;
  }

 private:
  std::string text_;
  std::unique_ptr<rapidxml::xml_document<char>> document_;
};

// One element of a larger text parsed at a time, in memory used again for
// the next. (A DOCTYPE never reaches it: RowScanner refuses one first.)
class RowDocument {
 public:
  explicit RowDocument(std::string_view part)
      : name_("its part " + std::string(part)), document_(NewDocument()) {}

  // The element text[start, stop), parsed in place; valid until the next.
  const Node* Parse(std::string& text, size_t start, size_t stop) {
    // The parser reads up to a NUL, which stands in for the next byte
    // while it parses.
    const char next = text[stop];
    text[stop] = '\0';
    ParseXml(*document_, &text[start], name_);
    text[stop] = next;
    return document_->first_node();
  }

 private:
  std::string name_;
  std::unique_ptr<rapidxml::xml_document<char>> document_;
};

// The elements of a worksheet's sheetData, found without parsing it whole:
// each row is parsed alone, in a RowDocument, so that a worksheet costs the
// memory of one row, not of all.
class RowScanner {
 public:
  // Finds the sheetData element in `text`, which must outlive the scanner;
  // `part` names it in a refusal.
  RowScanner(std::string& text, std::string_view part)
      : text_(text), name_("its part " + std::string(part)) {
    size_t at = 0;
    while ((at = text_.find('<', at)) != std::string::npos) {
      if (SkipOther(at)) continue;
      if (text_.compare(at, 2, "</") == 0) {
        at = TagEnd(at);
        continue;
      }
      const size_t end = TagEnd(at);
      const std::string_view tag = TagName(at);
      if (NameIs(tag, "sheetData")) {
        begin_ = end_ = end;
        if (text_[end - 2] != '/') {
          end_ = text_.rfind("</" + std::string(tag), text_.size());
          if (end_ == std::string::npos || end_ < begin_) Malformed();
        }
        return;
      }
      at = end;
    }
  }

  // The worksheet without the inside of sheetData, to be parsed whole.
  std::string Outside() const {
    return text_.substr(0, begin_) + text_.substr(end_);
  }

  // The next element inside sheetData, as [start, stop) of the text; false
  // after the last.
  bool Next(size_t& start, size_t& stop) {
    int depth = 0;
    size_t at = begin_;
    start = std::string::npos;
    while ((at = text_.find('<', at)) != std::string::npos && at < end_) {
      if (SkipOther(at)) continue;
      const bool closing = text_.compare(at, 2, "</") == 0;
      const size_t end = TagEnd(at);
      if (end > end_) Malformed();
      if (start == std::string::npos) {
        if (closing) Malformed();
        start = at;
      }
      if (closing) {
        --depth;
      } else if (text_[end - 2] != '/') {
        ++depth;
      }
      at = end;
      if (depth == 0) {
        stop = begin_ = end;
        return true;
      }
    }
    if (start != std::string::npos) Malformed();
    begin_ = end_;
    return false;
  }

 private:
  [[noreturn]] void Malformed() const {
    throw Refused{name_ + " is not well-formed XML (its sheetData)"};
  }

  // Passes over a comment, a processing instruction or CDATA at `at`
  // (true, with `at` after it); a DOCTYPE is refused.
  bool SkipOther(size_t& at) const {
    const auto skip = [&](std::string_view open, std::string_view close) {
      if (text_.compare(at, open.size(), open) != 0) return false;
      const size_t end = text_.find(close, at + open.size());
      if (end == std::string::npos) Malformed();
      at = end + close.size();
      return true;
    };
    if (skip("<!--", "-->") || skip("<?", "?>") || skip("<![CDATA[", "]]>")) {
      return true;
    }
    if (text_.compare(at, 2, "<!") == 0) {
      throw Refused{name_ + " declares a DOCTYPE or entities, which no "
                    "spreadsheet program writes"};
    }
    return false;
  }

  // Just after the '>' that ends the tag at `at`, passing over quoted
  // attribute values, which may hold a '>'.
  size_t TagEnd(size_t at) const {
    char quote = 0;
    for (size_t i = at + 1; i < text_.size(); ++i) {
      const char c = text_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return i + 1;
      }
    }
    Malformed();
  }

  std::string_view TagName(size_t at) const {
    const size_t end = text_.find_first_of(" \t\r\n/>", at + 1);
    return std::string_view(text_).substr(at + 1, end - at - 1);
  }

  std::string& text_;
  std::string name_;
  size_t begin_ = 0, end_ = 0;  // The inside of sheetData not yet taken.
};

class Workbook {
 public:
  explicit Workbook(std::string_view bytes) {
    if (!zip_.Open(bytes)) throw Refused{zip_.problem()};
  }

  std::string Text(const std::string& name, size_t max_size) {
    std::string text;
    if (!zip_.Extract(name, max_size, text)) throw Refused{zip_.problem()};
    return text;
  }

  Document Part(const std::string& name, size_t max_size) {
    return Document(Text(name, max_size), name);
  }

  bool Has(const std::string& name) const { return zip_.Has(name); }

 private:
  ZipReader zip_;
};

// The part a relationship's target names, from the folder of the part
// that holds the relationship: "worksheets/sheet1.xml" from "xl/", or the
// absolute "/xl/worksheets/sheet1.xml".
std::string Resolve(std::string_view folder, std::string_view target) {
  std::string path =
      target.substr(0, 1) == "/" ? std::string(target.substr(1))
                                 : std::string(folder) + std::string(target);
  // "a/../b" is "b".
  for (size_t up; (up = path.find("/../")) != std::string::npos;) {
    const size_t start = path.rfind('/', up == 0 ? 0 : up - 1);
    path.erase(start == std::string::npos ? 0 : start + 1,
               up + 4 - (start == std::string::npos ? 0 : start + 1));
  }
  return path;
}

std::string FolderOf(std::string_view part) {
  const size_t slash = part.rfind('/');
  return slash == std::string_view::npos
             ? std::string()
             : std::string(part.substr(0, slash + 1));
}

// A relationship of a part: its Id, its type and the part it leads to.
struct Relation {
  std::string id, type, target;
};

// The relationships of `part` ("" for the package's own), none when it has
// no relationships part.
std::vector<Relation> Relations(Workbook& book, std::string_view part) {
  const std::string folder = FolderOf(part);
  const std::string name =
      folder + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
  std::vector<Relation> relations;
  if (!book.Has(name)) return relations;
  const Document document = book.Part(name, kMaxSmallPartSize);
  EachChild(document.Root("Relationships", name), "Relationship",
            [&](const Node* r) {
              relations.push_back(
                  {std::string(Attribute(r, "Id")),
                   std::string(Attribute(r, "Type")),
                   Resolve(folder, Attribute(r, "Target"))});
            });
  return relations;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         text.substr(text.size() - end.size()) == end;
}

// The text of a string item (<si>, <is>): its <t>, or the <t> of each of
// its rich-text runs; phonetic runs (<rPh>) are no part of it.
void AppendText(const Node* item, std::string& text) {
  for (const Node* child = item->first_node(); child != nullptr;
       child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element) continue;
    if (NameIs(child, "t")) {
      text += ValueOf(child);
    } else if (NameIs(child, "r")) {
      EachChild(child, "t",
                [&text](const Node* t) { text += ValueOf(t); });
    }
  }
}

// The shared texts, all in one string.
class SharedTexts {
 public:
  void Read(const Node* table) {
    EachChild(table, "si", [this](const Node* item) {
      AppendText(item, texts_);
      ends_.push_back(static_cast<uint32_t>(texts_.size()));
    });
  }
  bool Has(size_t index) const { return index < ends_.size(); }
  std::string_view operator[](size_t index) const {
    const uint32_t start = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(texts_).substr(start, ends_[index] - start);
  }

 private:
  std::string texts_;
  std::vector<uint32_t> ends_;
};

// A number as a spreadsheet program shows it in a cell of the General
// format: 1200 for "1.2E3", 0.5 for "0.5".
std::string GeneralFormat(std::string_view value) {
  double number = 0;
  const auto [end, error] =
      std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() ||
      !std::isfinite(number)) {
    return std::string(value);
  }
  char text[64];
  if (number == std::floor(number) && std::fabs(number) < 1e15) {
    const auto [out, ignored] =
        std::to_chars(text, text + sizeof text, static_cast<long long>(number));
    return std::string(text, out);
  }
  const auto [out, ignored] = std::to_chars(text, text + sizeof text, number);
  return std::string(text, out);
}

// A cell reference's column (from 0) and row (from 1); false if it is none.
bool ParseReference(std::string_view reference, int& column, int& row) {
  size_t i = 0;
  long c = 0;
  while (i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z' &&
         c < 100000) {
    c = c * 26 + (reference[i] - 'A' + 1);
    ++i;
  }
  long r = 0;
  const size_t digits = i;
  while (i < reference.size() && reference[i] >= '0' && reference[i] <= '9' &&
         r < 10000000) {
    r = r * 10 + (reference[i] - '0');
    ++i;
  }
  if (c == 0 || i == digits || i != reference.size() || r < 1) return false;
  column = static_cast<int>(c - 1);
  row = static_cast<int>(r);
  return true;
}

// A row number or a shared text's index: digits only; -1 if it is none.
int ParseNumber(std::string_view text) {
  long r = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || r >= 10000000) return -1;
    r = r * 10 + (c - '0');
  }
  return text.empty() ? -1 : static_cast<int>(r);
}

// One row of the worksheet as read: its fields (at most kMaxFieldLength
// bytes of each, kept in the text of the sheet being read, and the length
// as typed) and its notes.
struct Row {
  int number = 0;
  SheetField fields[kFieldsPerLine];
  std::vector<CellNote> notes;  // `line` not yet known.
  bool has_value = false;
};

class CellReader {
 public:
  explicit CellReader(const SharedTexts& shared) : shared_(shared) {}

  // Reads cell `c` of column `column` into `row`.
  void Read(const Node* c, int column, Row& row) {
    const std::string_view type = Attribute(c, "t");
    const Node* v = Child(c, "v");
    const Node* f = Child(c, "f");
    const std::string_view value = v == nullptr ? "" : ValueOf(v);
    // The text as XML gives it (UTF-8, entities resolved), for a text; the
    // shown value, ASCII, for the other kinds.
    std::string_view text;
    bool string = true;
    std::string note, kind;
    text_.clear();
    if (type == "s") {
      const int index = ParseNumber(value);
      if (index >= 0 && shared_.Has(static_cast<size_t>(index))) {
        text = shared_[static_cast<size_t>(index)];
      } else if (v != nullptr) {
        kind = "damaged cell";
        note = "refers to a shared text that the file does not hold; W "
               "reads it as empty";
      }
    } else if (type == "inlineStr") {
      if (const Node* is = Child(c, "is")) AppendText(is, text_);
      text = text_;
    } else if (type == "str") {
      text = value;
    } else if (type == "b") {
      string = false;
      text = value == "1" ? "TRUE" : value == "0" ? "FALSE" : value;
      if (v != nullptr) {
        kind = "boolean";
        note = "is the truth value " + std::string(text) +
               ", not text; W reads it as \"" + std::string(text) + "\"";
      }
    } else if (type == "e") {
      string = false;
      text = value;
      if (v != nullptr) {
        kind = "cell error";
        note = "shows the error " + std::string(text) +
               "; W reads it as that text";
      }
    } else {
      // A number ("n", or no type), or a date as text ("d").
      string = false;
      text_ = type == "d" ? std::string(value) : GeneralFormat(value);
      text = text_;
      if (v != nullptr && column >= kUserIdColumn) {
        kind = "number";
        note = (type == "d" ? "is the date " : "is the number ") +
               std::string(value) + ", not text; W reads it as \"" + text_ +
               "\" (a spreadsheet program drops the leading zeros of a "
               "number: format the cell as text and type it again)";
      }
    }
    if (f != nullptr) {
      kind = "formula";
      note = "is a formula (" + std::string(ValueOf(f)) +
             "); W reads the value it last showed";
    }
    bytes_.clear();
    char32_t lost = 0;
    if (string) {
      lost = CellBytes(text, bytes_);
    } else {
      bytes_ = text;
    }
    if (column >= kFieldsPerLine) {
      if (!bytes_.empty() && !told_extra_) {
        told_extra_ = true;
        row.notes.push_back({0, column, "extra cells",
                             "holds a value right of column L; W reads "
                             "only columns A to L"});
      }
      return;
    }
    if (!note.empty()) row.notes.push_back({0, column, kind, note});
    if (lost != 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(lost));
      row.notes.push_back(
          {0, column, "character",
           std::string("holds the character ") + code +
               ", which the station table cannot hold; W stores '?' in "
               "its place"});
    }
    // The texts of a row follow each other; a cell given twice would take
    // more than the row's room, and is no cell a spreadsheet program
    // writes.
    if (seen_ & (1u << column)) {
      throw Refused{"cell " + CellName(column, row.number) +
                    " is there twice"};
    }
    seen_ |= 1u << column;
    const size_t kept = std::min(bytes_.size(), kMaxFieldLength);
    std::memcpy(end_, bytes_.data(), kept);
    row.fields[column] = {{end_, kept}, bytes_.size()};
    end_ += kept;
    row.has_value = row.has_value || kept > 0;
  }

  // The next cells are of a row whose fields' texts go from `text` on,
  // which has room for kFieldsPerLine fields of kMaxFieldLength bytes.
  void NewRow(char* text) {
    told_extra_ = false;
    seen_ = 0;
    end_ = text;
  }
  // Just after the last text of the row.
  char* end() const { return end_; }

 private:
  const SharedTexts& shared_;
  char* end_ = nullptr;
  unsigned seen_ = 0;  // The columns of the row read so far, a bit each.
  bool told_extra_ = false;
  std::string text_, bytes_;  // Room reused from cell to cell.
};

// Rows read past this many are only counted: a sheet has 513.
constexpr size_t kMaxRowsKept = 2 * kRecordCount;

// Whether a header cell names `column`: its name in any case, spaces
// left out.
bool NamesColumn(std::string_view header, std::string_view column) {
  std::string text;
  for (char c : header) {
    if (c != ' ') text += c;
  }
  return SameIgnoringCase(text, column);
}

Sheet Read(std::string_view bytes) {
  if (bytes.size() > kMaxWorkbookSize) {
    throw Refused{"it is larger than " +
                  std::to_string(kMaxWorkbookSize / (1024 * 1024)) +
                  " MiB, far more than a workbook of 512 stations needs "
                  "(pictures or other sheets in it?): export it again"};
  }
  Workbook book(bytes);
  // The workbook, from the package's relationships.
  std::string workbook_part = kWorkbookPart;
  for (const Relation& r : Relations(book, "")) {
    if (EndsWith(r.type, "/officeDocument")) workbook_part = r.target;
  }
  std::string sheet_id;
  {
    const Document workbook = book.Part(workbook_part, kMaxSmallPartSize);
    const Node* sheets =
        Child(workbook.Root("workbook", workbook_part), "sheets");
    if (sheets != nullptr) {
      EachChild(sheets, "sheet", [&sheet_id](const Node* s) {
        const std::string_view name = Attribute(s, "name");
        if (sheet_id.empty() || name == kWorkbookSheetName) {
          sheet_id = Attribute(s, "id");
        }
      });
    }
  }
  std::string worksheet_part, shared_part;
  for (const Relation& r : Relations(book, workbook_part)) {
    if (r.id == sheet_id && EndsWith(r.type, "/worksheet")) {
      worksheet_part = r.target;
    }
    if (EndsWith(r.type, "/sharedStrings")) shared_part = r.target;
  }
  if (worksheet_part.empty()) throw Refused{"it holds no worksheet"};

  SharedTexts shared;
  if (!shared_part.empty()) {
    const Document document = book.Part(shared_part, kMaxPartSize);
    shared.Read(document.Root("sst", shared_part));
  }

  // The worksheet: all but its rows parsed whole, which checks it and its
  // root; then each row alone.
  std::string worksheet = book.Text(worksheet_part, kMaxPartSize);
  RowScanner scanner(worksheet, worksheet_part);
  {
    const Document outside(scanner.Outside(), worksheet_part);
    outside.Root("worksheet", worksheet_part);
  }
  // The fields' texts live in the sheet; only the pages written are used.
  Sheet sheet;
  sheet.names = kRowNames;
  sheet.lines.resize(kRecordCount);
  sheet.text = std::make_unique_for_overwrite<char[]>(
      (kMaxRowsKept + 1) * kFieldsPerLine * kMaxFieldLength);
  std::vector<Row> rows;
  rows.reserve(kRecordCount + 1);
  Row header;
  bool has_header = false, more = false;
  CellReader cells(shared);
  // Where the texts of the next row go: after those of the rows kept; the
  // header's after the room of them all.
  char* next_row_text = sheet.text.get();
  char* const header_text =
      sheet.text.get() + kMaxRowsKept * kFieldsPerLine * kMaxFieldLength;
  int last_row = 0;
  const auto read_row = [&](const Node* row_node) {
    const std::string_view r = Attribute(row_node, "r");
    const int number = r.empty() ? last_row + 1 : ParseNumber(r);
    if (number < 1) throw Refused{"a row of its worksheet has no number"};
    last_row = number;
    if (rows.size() == kMaxRowsKept && number != kHeaderRow) {
      more = true;
      return;
    }
    Row row;
    row.number = number;
    cells.NewRow(number == kHeaderRow ? header_text : next_row_text);
    int last_column = -1;
    EachChild(row_node, "c", [&](const Node* c) {
      int column = last_column + 1, cell_row = number;
      const std::string_view reference = Attribute(c, "r");
      if (!reference.empty() &&
          (!ParseReference(reference, column, cell_row) ||
           cell_row != number)) {
        throw Refused{"cell " + std::string(reference) + " of row " +
                      std::to_string(number) + " is not a cell of it"};
      }
      last_column = column;
      cells.Read(c, column, row);
    });
    if (number == kHeaderRow) {
      header = std::move(row);
      has_header = true;
    } else if (row.has_value) {
      rows.push_back(std::move(row));
      next_row_text = cells.end();
    }
  };
  RowDocument row_document(worksheet_part);
  for (size_t start, stop; scanner.Next(start, stop);) {
    const Node* element = row_document.Parse(worksheet, start, stop);
    if (NameIs(element, "row")) read_row(element);
  }
  if (!has_header) {
    throw Refused{"it has no header row (row 1, naming the columns Port, "
                  "Position, UserId ...): export it again"};
  }
  for (int column = 0; column < kFieldsPerLine; ++column) {
    if (!NamesColumn(header.fields[column].text, kColumns[column].name)) {
      throw Refused{"cell " + CellName(column, kHeaderRow) + " holds " +
                    Quoted(header.fields[column].text) + " where the header " +
                    std::string(kColumns[column].name) +
                    " belongs: the columns are not those of a sheet of "
                    "stations"};
    }
  }
  // Rows are kept in the order of their numbers, as a spreadsheet program
  // writes them; others are sorted.
  const auto by_number = [](const Row& a, const Row& b) {
    return a.number < b.number;
  };
  if (!std::is_sorted(rows.begin(), rows.end(), by_number)) {
    std::stable_sort(rows.begin(), rows.end(), by_number);
  }
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].number == rows[i - 1].number) {
      throw Refused{"its row " + std::to_string(rows[i].number) +
                    " is there twice"};
    }
  }

  sheet.more_lines = more || rows.size() > static_cast<size_t>(kRecordCount);
  sheet.line_count =
      static_cast<int>(std::min(rows.size(), static_cast<size_t>(kRecordCount)));
  for (int k = 0; k < sheet.line_count; ++k) {
    Row& row = rows[static_cast<size_t>(k)];
    SheetLine& line = sheet.lines[static_cast<size_t>(k)];
    line.present = true;
    std::copy(std::begin(row.fields), std::end(row.fields), line.fields);
    sheet.numbers.push_back(row.number);
    for (CellNote& note : row.notes) {
      note.line = k;
      sheet.notes.push_back(std::move(note));
    }
  }
  return sheet;
}

}  // namespace

Sheet ReadWorkbook(std::string_view bytes) {
  try {
    return Read(bytes);
  } catch (const Refused& refused) {
    Sheet sheet;
    sheet.names = kRowNames;
    sheet.lines.resize(kRecordCount);
    sheet.refusal = refused.why;
    return sheet;
  }
}
