// Reading STATIONS.xlsx: the zip container, the relationships that lead to
// the worksheet, the shared texts, and the worksheet's rows and cells.

#include "readworkbook.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "workbook.h"
#include "zip.h"

namespace {

using Node = rapidxml::xml_node<char>;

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

// One part parsed. The text must stay while the document is used.
class Document {
 public:
  Document(std::string text, std::string_view part) : text_(std::move(text)) {
    const std::string name = "its part " + std::string(part);
    if (text_.substr(0, 2) == "\xFF\xFE" || text_.substr(0, 2) == "\xFE\xFF") {
      throw Refused{name + " is not in UTF-8"};
    }
    // The parser takes its nodes from blocks of a budget: a part that
    // would need more is refused as soon as it does.
    parse_budget = kMaxParsedSize;
    document_ = std::make_unique<rapidxml::xml_document<char>>();
    document_->set_allocator(AllocateNodes, FreeNodes);
    try {
      document_->parse<rapidxml::parse_no_data_nodes |
                       rapidxml::parse_validate_closing_tags |
                       rapidxml::parse_doctype_node>(text_.data());
    } catch (const rapidxml::parse_error& error) {
      throw Refused{name + " is not well-formed XML (" + error.what() + ")"};
    } catch (const OverBudget&) {
      throw Refused{name + " has far more cells or texts than a sheet of "
                    "stations"};
    }
    // Entities can only be declared in a DOCTYPE, which no spreadsheet
    // program writes: it is refused, not obeyed.
    // It is refused wherever it stands.
    // (The document itself has no siblings to ask for.)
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

class Workbook {
 public:
  explicit Workbook(std::string_view bytes) {
    if (!zip_.Open(bytes)) throw Refused{zip_.problem()};
  }

  Document Part(const std::string& name, size_t max_size) {
    std::string text;
    if (!zip_.Extract(name, max_size, text)) throw Refused{zip_.problem()};
    return Document(std::move(text), name);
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

// The targets of the relationships of `part` whose type ends in `type`,
// keyed by their Id.
struct Relation {
  std::string id, type, target;
};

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
std::string ShownNumber(std::string_view value) {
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

int ParseRow(std::string_view text) {
  long r = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || r >= 10000000) return -1;
    r = r * 10 + (c - '0');
  }
  return text.empty() ? -1 : static_cast<int>(r);
}

// One row of the worksheet as read: its fields (at most kMaxFieldLength
// bytes of each, and the length as typed) and its notes.
struct Row {
  int number = 0;
  char text[kFieldsPerLine][kMaxFieldLength];
  uint8_t sizes[kFieldsPerLine] = {};
  size_t lengths[kFieldsPerLine] = {};
  std::vector<CellNote> notes;  // `line` not yet known.
  bool has_value = false;

  std::string_view Field(int column) const {
    return {text[column], sizes[column]};
  }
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
      const int index = ParseRow(value);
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
      text_ = type == "d" ? std::string(value) : ShownNumber(value);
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
    const size_t kept = std::min(bytes_.size(), kMaxFieldLength);
    std::memcpy(row.text[column], bytes_.data(), kept);
    row.sizes[column] = static_cast<uint8_t>(kept);
    row.lengths[column] = bytes_.size();
    row.has_value = row.has_value || kept > 0;
  }

  void NewRow() { told_extra_ = false; }

 private:
  const SharedTexts& shared_;
  bool told_extra_ = false;
  std::string text_, bytes_;  // Room reused from cell to cell.
};

// Rows read past this many are only counted: a sheet has 513.
constexpr size_t kMaxRowsKept = 2 * kRecordCount;

std::string HeaderText(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c != ' ') text += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return text;
}

Sheet Read(std::string_view bytes) {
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

  const Document document = book.Part(worksheet_part, kMaxPartSize);
  const Node* data =
      Child(document.Root("worksheet", worksheet_part), "sheetData");
  std::vector<Row> rows;
  rows.reserve(kRecordCount + 1);
  Row header;
  bool has_header = false, more = false;
  CellReader cells(shared);
  int last_row = 0;
  if (data != nullptr) {
    EachChild(data, "row", [&](const Node* row_node) {
      const std::string_view r = Attribute(row_node, "r");
      const int number = r.empty() ? last_row + 1 : ParseRow(r);
      if (number < 1) throw Refused{"a row of its worksheet has no number"};
      last_row = number;
      if (rows.size() == kMaxRowsKept && number != kHeaderRow) {
        more = true;
        return;
      }
      Row row;
      row.number = number;
      cells.NewRow();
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
      }
    });
  }
  if (!has_header) {
    throw Refused{"it has no header row (row 1, naming the columns Port, "
                  "Position, UserId ...): export it again"};
  }
  for (int column = 0; column < kFieldsPerLine; ++column) {
    if (HeaderText(header.Field(column)) != HeaderText(kColumnNames[column])) {
      throw Refused{"cell " + CellName(column, kHeaderRow) + " holds " +
                    Quoted(header.Field(column)) + " where the header " +
                    std::string(kColumnNames[column]) +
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

  Sheet sheet;
  sheet.workbook = true;
  sheet.lines.resize(kRecordCount);
  constexpr size_t kTextSize =
      size_t{kRecordCount} * kFieldsPerLine * kMaxFieldLength + 1;
  sheet.text = std::make_unique_for_overwrite<char[]>(kTextSize);
  char* text = sheet.text.get();
  sheet.more_lines = more || rows.size() > static_cast<size_t>(kRecordCount);
  sheet.line_count =
      static_cast<int>(std::min(rows.size(), static_cast<size_t>(kRecordCount)));
  for (int k = 0; k < sheet.line_count; ++k) {
    Row& row = rows[static_cast<size_t>(k)];
    SheetLine& line = sheet.lines[static_cast<size_t>(k)];
    line.present = true;
    for (int column = 0; column < kFieldsPerLine; ++column) {
      const std::string_view field = row.Field(column);
      std::copy(field.begin(), field.end(), text);
      line.fields[column] = {{text, field.size()}, row.lengths[column]};
      text += field.size();
    }
    sheet.rows.push_back(row.number);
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
    sheet.workbook = true;
    sheet.lines.resize(kRecordCount);
    sheet.refusal = refused.why;
    return sheet;
  }
}
