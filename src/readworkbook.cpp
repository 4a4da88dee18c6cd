// Reading STATIONS.xlsx: the zip container, the relationships that lead to
// the worksheet, the shared texts, and the worksheet's rows and cells. Each
// part is read as it stands, a tag or a text at a time (XmlReader): a
// worksheet costs the memory of its text and of one row, and its depth no
// stack.

#include "readworkbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "workbook.h"
#include "xmlreader.h"
#include "zip.h"

namespace {

using Event = XmlReader::Event;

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
    .afresh = "with stationedit export",
    .afresh_names_file = true,
};

// A reason to refuse the whole file.
struct Refused {
  std::string why;
};

// The first bytes of a compound file, which is what Excel makes of a
// workbook saved with a password (and what the old .xls format is).
constexpr std::string_view kCompoundFileSignature(
    "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Short names, compared a byte at a time: faster than a call to compare.
inline bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Whether `name` is `local` with any namespace prefix ("x:c" is "c").
inline bool NameIs(std::string_view name, std::string_view local) {
  if (name.size() == local.size()) return Same(name, local);
  return name.size() > local.size() &&
         name[name.size() - local.size() - 1] == ':' &&
         name.substr(name.size() - local.size()) == local;
}

// The name without its namespace prefix: "c" of "x:c".
inline std::string_view LocalName(std::string_view name) {
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == ':') {
      return std::string_view(name.data() + i + 1, name.size() - i - 1);
    }
  }
  return name;
}

// One part's XML, read an event at a time. What is not well-formed is
// refused, with the part, the line and the cause.
class Part {
 public:
  Part(UnpackedPart text, std::string_view name)
      : text_(std::move(text)), name_(name), xml_(text_.view()) {}
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;

  // The next event: never kError, which is refused.
  Event Next() {
    const Event event = xml_.Next();
    if (event == XmlReader::kError) throw Refused{Fault()};
    return event;
  }

  // Reads the root's start tag, which must have that local name.
  void Root(std::string_view local) {
    Next();
    if (!NameIs(xml_.name(), local)) {
      throw Refused{"its part " + name_ + " is not a " + std::string(local)};
    }
  }

  // Whether `event` is the start of an element of that local name at that
  // depth (the root is at 1), or its end.
  bool Starts(Event event, int depth, std::string_view local) const {
    return event == XmlReader::kStartTag && xml_.depth() == depth &&
           NameIs(xml_.name(), local);
  }
  bool Ends(Event event, int depth) const {
    return event == XmlReader::kEndTag && xml_.depth() == depth;
  }

  // The value of the last start tag's attribute of that local name, or "";
  // valid until the next event.
  std::string_view Attribute(std::string_view local) {
    for (size_t i = 0; i < xml_.attribute_count(); ++i) {
      if (NameIs(xml_.attribute_name(i), local)) return xml_.attribute_value(i);
    }
    return {};
  }

  const XmlReader& xml() const { return xml_; }
  XmlReader& xml() { return xml_; }
  // The local name of the last tag's element.
  std::string_view local() const { return LocalName(xml_.name()); }
  int depth() const { return xml_.depth(); }

 private:
  std::string Fault() const {
    const std::string at =
        "(line " + std::to_string(xml_.line()) + ": " + xml_.cause() + ")";
    switch (xml_.problem()) {
      case XmlReader::Problem::kDoctype:
        return "its part " + name_ +
               " declares a DOCTYPE or entities, which no spreadsheet "
               "program writes";
      case XmlReader::Problem::kNotUtf8:
        return "its part " + name_ + " is not in UTF-8 " + at;
      case XmlReader::Problem::kTooDeep:
        return "its part " + name_ +
               " holds far more than a spreadsheet program writes " + at;
      case XmlReader::Problem::kNone:
      case XmlReader::Problem::kMalformed:
        break;
    }
    return "its part " + name_ + " is not well-formed XML " + at;
  }

  UnpackedPart text_;
  std::string name_;
  XmlReader xml_;
};

class Workbook {
 public:
  explicit Workbook(std::string_view bytes) {
    if (!zip_.Open(bytes)) throw Refused{zip_.problem()};
  }

  UnpackedPart Text(const std::string& name, size_t max_size) {
    UnpackedPart text;
    if (!zip_.Extract(name, max_size, text)) throw Refused{zip_.problem()};
    return text;
  }

  bool Has(const std::string& name) const { return zip_.Has(name); }

 private:
  ZipReader zip_;
};

// The part a relationship's target names, from the folder of the part
// that holds the relationship: "worksheets/sheet1.xml" from "xl/", or the
// absolute "/xl/worksheets/sheet1.xml".
std::string Resolve(std::string_view folder, std::string_view target) {
  std::string path = target.substr(0, 1) == "/"
                         ? std::string(target.substr(1))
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
  Part xml(book.Text(name, kMaxSmallPartSize), name);
  xml.Root("Relationships");
  for (Event e; (e = xml.Next()) != XmlReader::kEnd;) {
    if (xml.Starts(e, 2, "Relationship")) {
      relations.push_back({std::string(xml.Attribute("Id")),
                           std::string(xml.Attribute("Type")),
                           Resolve(folder, xml.Attribute("Target"))});
    }
  }
  return relations;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         text.substr(text.size() - end.size()) == end;
}

// The worksheets of the workbook, in its order, and which of them holds
// the stations: the one named Stations (in any case, as Excel names
// sheets), or else the first.
struct SheetEntry {
  std::string name, id;
  bool hidden = false;
};

struct SheetList {
  std::vector<SheetEntry> sheets;
  size_t stations = 0;    // The index of the stations' sheet.
  bool date1904 = false;  // Dates count their days from 1904-01-01.
};

SheetList Sheets(Workbook& book, const std::string& part) {
  Part xml(book.Text(part, kMaxSmallPartSize), part);
  xml.Root("workbook");
  SheetList list;
  bool named = false, in_sheets = false;
  for (Event e; (e = xml.Next()) != XmlReader::kEnd;) {
    if (xml.Starts(e, 2, "sheets")) {
      in_sheets = true;
    } else if (xml.Ends(e, 2)) {
      in_sheets = false;
    } else if (xml.Starts(e, 2, "workbookPr")) {
      const std::string_view date1904 = xml.Attribute("date1904");
      list.date1904 = date1904 == "1" || date1904 == "true";
    } else if (in_sheets && xml.Starts(e, 3, "sheet")) {
      const std::string_view name = xml.Attribute("name");
      if (!named && SameIgnoringCase(name, kWorkbookSheetName)) {
        named = true;
        list.stations = list.sheets.size();
      }
      const std::string_view state = xml.Attribute("state");
      list.sheets.push_back({std::string(name),
                             std::string(xml.Attribute("id")),
                             state == "hidden" || state == "veryHidden"});
    }
  }
  if (list.sheets.empty()) list.sheets.emplace_back();
  return list;
}

// Where a string item (<si>, <is>) keeps its text: its <t>, and the <t> of
// each of its rich-text runs (<r>); phonetic runs (<rPh>) are no part of
// it. Told the events inside the item, whose own depth is `depth`; says
// whether a text event is of the item's text.
class ItemText {
 public:
  explicit ItemText(int depth) : depth_(depth) {}
  // A start tag of local name `local` at `depth`, inside the item; true
  // when it begins a <t> of the item's text, whose text goes to `text`.
  bool Start(int depth, std::string_view local) {
    if ((depth == depth_ + 1 || (in_run_ && depth == depth_ + 2)) &&
        local == "t") {
      text_depth_ = depth;
      return true;
    }
    if (depth == depth_ + 1 && local == "r") in_run_ = true;
    return false;
  }
  // The <t> begun has been read whole, its end included.
  void TextRead() { text_depth_ = 0; }
  // An end tag at `depth`, inside the item.
  void End(int depth) {
    if (depth == text_depth_) text_depth_ = 0;
    if (depth == depth_ + 1) in_run_ = false;
  }
  // Whether a text at `depth` is of the item's text.
  bool Holds(int depth) const { return depth == text_depth_; }

 private:
  int depth_;
  int text_depth_ = 0;  // The depth of the <t> being read, or 0.
  bool in_run_ = false;
};

// The shared texts, each converted once as it is read: its first
// kMaxFieldLength bytes, its length and the first character it lost.
class SharedTexts {
 public:
  struct Text {
    std::string_view kept;
    uint32_t length;
    char32_t lost;
  };

  void Read(Part& xml, const std::string& part) {
    xml.Root("sst");
    ItemText item(2);
    bool in_item = false;
    std::string text;
    for (Event e; (e = xml.Next()) != XmlReader::kEnd;) {
      if (e == XmlReader::kText) {
        if (in_item && item.Holds(xml.depth())) text += xml.xml().text();
      } else if (xml.Starts(e, 2, "si")) {
        // Nearly every text is <si><t>plain</t></si>, read in one go.
        std::string_view plain;
        if (xml.xml().PlainChildText("t", plain)) {
          Add(plain, part);
        } else {
          in_item = true;
          text.clear();
        }
      } else if (xml.Ends(e, 2) && in_item) {
        in_item = false;
        Add(text, part);
      } else if (in_item && e == XmlReader::kStartTag) {
        std::string_view plain;
        if (item.Start(xml.depth(), xml.local()) &&
            xml.xml().PlainElementText(plain)) {
          text += plain;
          item.TextRead();
        }
      } else if (in_item) {
        item.End(xml.depth());
      }
    }
    // The room after the last text that a copy of kMaxFieldLength bytes
    // from any text reads.
    kept_.append(kMaxFieldLength, '\0');
  }
  bool Has(size_t index) const { return index < entries_.size(); }
  Text operator[](size_t index) const {
    const Entry& e = entries_[index];
    return {std::string_view(kept_.data() + e.start,
                             std::min<size_t>(e.length, kMaxFieldLength)),
            e.length, e.lost};
  }

 private:
  void Add(std::string_view text, const std::string& part) {
    if (entries_.size() == kMaxSharedTexts) {
      throw Refused{"its part " + part +
                    " has far more cells or texts than a sheet of "
                    "stations"};
    }
    const size_t start = kept_.size();
    char bytes[kMaxFieldLength];
    const CellBytesRead read = CellBytes(text, bytes, kMaxFieldLength);
    kept_.append(bytes, std::min(read.length, kMaxFieldLength));
    entries_.push_back({static_cast<uint32_t>(start),
                        static_cast<uint32_t>(read.length), read.lost});
  }

  // Its bytes kept start at `start` of kept_.
  struct Entry {
    uint32_t start, length;
    char32_t lost;
  };
  std::string kept_;
  std::vector<Entry> entries_;
};

// A number as a spreadsheet program shows it in a cell of the General
// format: 1200 for "1.2E3", 0.5 for "0.5". It is `value` itself where that
// is how it shows, or else kept in `room`.
std::string_view GeneralFormat(std::string_view value, std::string& room) {
  // Digits alone, without a leading zero, are shown as they are.
  if (!value.empty() && value.size() < 16 &&
      (value[0] != '0' || value.size() == 1) &&
      std::all_of(value.begin(), value.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    return value;
  }
  double number = 0;
  const auto [end, error] =
      std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() ||
      !std::isfinite(number)) {
    return value;
  }
  char text[64];
  if (number == std::floor(number) && std::fabs(number) < 1e15) {
    const auto [out, ignored] =
        std::to_chars(text, text + sizeof text, static_cast<long long>(number));
    room.assign(text, out);
    return room;
  }
  const auto [out, ignored] = std::to_chars(text, text + sizeof text, number);
  room.assign(text, out);
  return room;
}

// A number format's id or a cell format's index; -1 if it is none.
int ParseIndex(std::string_view text) {
  int index = -1;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), index);
  return error == std::errc() && end == text.data() + text.size() ? index : -1;
}

// Which cell formats show a number as a date or a time, from the styles
// part: read the first time a number's format matters, which it never does
// in a sheet as the export writes it. A styles part that cannot be read
// shows no dates: W reads the number all the same.
class DateFormats {
 public:
  DateFormats(Workbook& book, std::string part)
      : book_(book), part_(std::move(part)) {}

  // Whether cell format `style` (the index of its <xf> in <cellXfs>) is a
  // date's or a time's.
  bool IsDate(int style) {
    if (!read_) {
      read_ = true;
      try {
        Read();
      } catch (const Refused&) {
        date_.clear();
      }
    }
    return style >= 0 && static_cast<size_t>(style) < date_.size() &&
           date_[static_cast<size_t>(style)];
  }

 private:
  void Read() {
    if (part_.empty() || !book_.Has(part_)) return;
    Part xml(book_.Text(part_, kMaxPartSize), part_);
    xml.Root("styleSheet");
    std::vector<std::pair<int, bool>> custom;  // A code's id, and a date?
    bool in_formats = false, in_cells = false;
    for (Event e; (e = xml.Next()) != XmlReader::kEnd;) {
      if (xml.Starts(e, 2, "numFmts")) {
        in_formats = true;
      } else if (xml.Starts(e, 2, "cellXfs")) {
        in_cells = true;
      } else if (xml.Ends(e, 2)) {
        in_formats = in_cells = false;
      } else if (in_formats && xml.Starts(e, 3, "numFmt")) {
        custom.push_back({ParseIndex(xml.Attribute("numFmtId")),
                          IsDateFormatCode(xml.Attribute("formatCode"))});
      } else if (in_cells && xml.Starts(e, 3, "xf")) {
        const int id = ParseIndex(xml.Attribute("numFmtId"));
        const auto own =
            std::find_if(custom.begin(), custom.end(),
                         [id](const auto& c) { return c.first == id; });
        date_.push_back(own != custom.end() ? own->second : IsDateFormat(id));
      }
    }
  }

  Workbook& book_;
  std::string part_;
  bool read_ = false;
  std::vector<bool> date_;  // Of each cell format, in order.
};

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
inline int ParseNumber(std::string_view text) {
  if (text.empty()) return -1;
  int r = 0;
  for (char c : text) {
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit > 9 || r >= 10000000) return -1;
    r = r * 10 + static_cast<int>(digit);
  }
  return r;
}

// The kind of the note on a value right of column L.
constexpr std::string_view kExtraCells = "extra cells";

// One cell as read: its type, and the texts of its <v>, <f> and <is> (only
// for a cell of columns A to L: of one right of them, only whether there
// was any).
enum class CellType {
  kNumber,  // "n", no type, or one no spreadsheet program writes.
  kShared,  // "s": a shared text.
  kInline,  // "inlineStr": a text in the cell.
  kString,  // "str": the text a formula gave.
  kBoolean,
  kError,
  kDate,  // "d": a date as text.
};

CellType TypeOf(std::string_view t) {
  if (t == "s") return CellType::kShared;
  if (t == "inlineStr") return CellType::kInline;
  if (t == "str") return CellType::kString;
  if (t == "b") return CellType::kBoolean;
  if (t == "e") return CellType::kError;
  if (t == "d") return CellType::kDate;
  return CellType::kNumber;
}

struct Cell {
  int column = 0;
  bool read = false;  // A cell of columns A to L, whose texts are kept.
  CellType type = CellType::kNumber;
  bool has_value = false, has_formula = false, has_inline = false;
  // The <v>'s text: where it stands in the document when it is plain, as
  // nearly always, else in `value_text`.
  std::string_view value;
  std::string value_text, formula, inline_text;
  bool value_shown = false, inline_shown = false;  // Either not empty.
  // Its cell format, the index of an <xf> of the styles: only of a number
  // right of column B.
  int style = 0;
};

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
  CellReader(const SharedTexts& shared, const std::string& sheet,
             DateFormats& dates, bool date1904)
      : shared_(shared), sheet_(sheet), dates_(dates), date1904_(date1904) {}

  // Reads `cell` into `row`.
  void Read(const Cell& c, Row& row) {
    const int column = c.column;
    if (column >= kFieldsPerLine) {
      // Right of column L: whether it shows anything, and nothing more.
      bool holds = c.value_shown;
      if (c.type == CellType::kShared) {
        const int index = ParseNumber(c.value);
        holds = index >= 0 && shared_.Has(static_cast<size_t>(index)) &&
                shared_[static_cast<size_t>(index)].length > 0;
      } else if (c.type == CellType::kInline) {
        holds = c.inline_shown;
      }
      if (holds && !told_extra_) {
        told_extra_ = true;
        row.notes.push_back({0, column, std::string(kExtraCells),
                             "holds a value right of column L; W reads "
                             "only columns A to L"});
      }
      return;
    }
    // The texts of a row follow each other; a cell given twice would take
    // more than the row's room, and is no cell a spreadsheet program
    // writes.
    if (seen_ & (1u << column)) {
      throw Refused{"cell " + CellName(column, row.number) + " of " + sheet_ +
                    " is there twice"};
    }
    seen_ |= 1u << column;
    if (c.type == CellType::kShared && !c.has_formula && ReadShared(c, row)) {
      return;
    }
    const std::string_view value = c.value;
    // The text as XML gives it (UTF-8, entities resolved), for a text; the
    // shown value, ASCII, for the other kinds; or the shared text, read
    // once for all the cells that name it.
    std::string_view text;
    bool string = true, shared = false;
    std::string note;
    const char* kind = "";
    // Where the note names what W stores of the field, in findings that
    // know the import's rules: columns 1 and 2 only name a place.
    size_t stored_at = std::string::npos;
    CellBytesRead read;
    switch (c.type) {
      case CellType::kShared: {
        const int index = ParseNumber(value);
        if (index >= 0 && shared_.Has(static_cast<size_t>(index))) {
          const SharedTexts::Text text = shared_[static_cast<size_t>(index)];
          std::memcpy(end_, text.kept.data(), text.kept.size());
          read = {text.length, text.lost};
          shared = true;
        } else if (c.has_value) {
          kind = "damaged cell";
          note =
              "refers to a shared text that the file does not hold; W "
              "reads it as empty";
          stored_at = note.size();
        }
        break;
      }
      case CellType::kInline:
        text = c.inline_text;
        break;
      case CellType::kString:
        text = value;
        break;
      case CellType::kBoolean:
        string = false;
        text = value == "1" ? "TRUE" : value == "0" ? "FALSE" : value;
        if (c.has_value) {
          kind = "boolean";
          note = "is the truth value " + std::string(text) +
                 ", not text; W reads it as \"" + std::string(text) + "\"";
          stored_at = note.size();
        }
        break;
      case CellType::kError:
        string = false;
        text = value;
        if (c.has_value) {
          kind = "cell error";
          note = "shows the error " + std::string(text) +
                 "; W reads it as that text";
          stored_at = note.size();
        }
        break;
      case CellType::kNumber:
      case CellType::kDate: {
        const bool typed_date = c.type == CellType::kDate;
        string = false;
        text = typed_date ? value : GeneralFormat(value, shown_);
        if (c.has_value && column >= kUserIdColumn) {
          kind = NumberNote(c, text, note, stored_at);
        }
        break;
      }
    }
    const char* stored_words = " and stores ";
    if (c.has_formula) {
      kind = "formula";
      note = "is a formula (" + c.formula +
             "); W reads the value it last "
             "showed";  // Named below, once it is read.
      stored_words = ", and stores ";
    }
    if (string && !shared) {
      read = CellBytes(text, end_, kMaxFieldLength);
    } else if (!shared) {
      read.length = text.size();
      // An empty value may be a view of nothing at all.
      if (!text.empty()) {
        std::memcpy(end_, text.data(), std::min(text.size(), kMaxFieldLength));
      }
    }
    if (c.has_formula) {
      note += ", " + Quoted(std::string_view(
                         end_, std::min(read.length, kMaxFieldLength)));
      stored_at = note.size();
    }
    if (!note.empty()) {
      row.notes.push_back(
          {0, column, kind, note, 0,
           column >= kUserIdColumn ? stored_at : std::string::npos,
           stored_words});
    }
    if (read.lost != 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X",
                    static_cast<unsigned>(read.lost));
      row.notes.push_back(
          {0, column, "character",
           std::string("holds the character ") + code +
               ", which the station table cannot hold; W stores '?' in "
               "its place"});
    }
    Keep(row, column, read.length);
  }

  // A cell that names a shared text, as nearly every one does, where
  // there is nothing to tell of it: its bytes, read once for all the cells
  // that name them, as Read() reads them. False where Read() has more to
  // do.
  bool ReadShared(const Cell& c, Row& row) {
    const int index = ParseNumber(c.value);
    if (index < 0 || !shared_.Has(static_cast<size_t>(index))) return false;
    const SharedTexts::Text text = shared_[static_cast<size_t>(index)];
    if (text.lost != 0) return false;
    // A copy of the most a field keeps, as the room of each field and the
    // bytes after each shared text allow: one move of fixed size.
    std::memcpy(end_, text.kept.data(), kMaxFieldLength);
    Keep(row, c.column, text.length);
    return true;
  }

  // The field of `column`, of `length` bytes as typed, whose bytes kept are
  // at end_: taken into `row`, and the room after them is the next field's.
  void Keep(Row& row, int column, size_t length) {
    const size_t kept = std::min(length, kMaxFieldLength);
    row.fields[column] = {{end_, kept}, length};
    end_ += kept;
    row.has_value = row.has_value || length > 0;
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
  // The note on number cell `c` where a text belongs, shown as `shown`:
  // its kind, its text in `note`, and where it names what W stores. A
  // number of a date's format is a date, and so is a date typed as one.
  const char* NumberNote(const Cell& c, std::string_view shown,
                         std::string& note, size_t& stored_at) {
    const bool typed_date = c.type == CellType::kDate;
    const std::string date = typed_date ? DateOfText(c.value)
                             : dates_.IsDate(c.style)
                                 ? DateOfNumber(c.value, date1904_)
                                 : std::string();
    if (date.empty()) {
      note = "is the number " + std::string(c.value) +
             ", not text; W reads it as \"" + std::string(shown) + "\"";
      stored_at = note.size();
      note +=
          " (a spreadsheet program drops the leading zeros of a "
          "number: format the cell as text and type it again)";
      return "number";
    }
    note =
        (date.find('-') == std::string::npos ? "is the time "
                                             : "is the date ") +
        date +
        (typed_date ? std::string()
                    : " (stored as the number " + std::string(c.value) + ")") +
        ", not text; W reads it as \"" + std::string(shown) + "\"";
    stored_at = note.size();
    note += " (format the cell as text and type the value again)";
    return "date";
  }

  const SharedTexts& shared_;
  const std::string& sheet_;  // "its sheet "Stations"", for a refusal.
  DateFormats& dates_;
  bool date1904_;
  char* end_ = nullptr;
  unsigned seen_ = 0;  // The columns of the row read so far, a bit each.
  bool told_extra_ = false;
  std::string shown_;  // Room reused from cell to cell.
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

// What stops the reading of a worksheet's rows at the first row past those
// wanted.
struct EnoughRows {};

// The worksheet's rows, read from its <sheetData>: row 1, and the rows
// with a value in columns A to L (the header's and the stations'). Past
// row `last_row`, Read() throws EnoughRows.
class RowsReader {
 public:
  RowsReader(const SharedTexts& shared, const std::string& sheet,
             DateFormats& dates, bool date1904, Sheet& out,
             int last_row = std::numeric_limits<int>::max())
      : cells_(shared, sheet, dates, date1904),
        sheet_(sheet),
        last_row_wanted_(last_row) {
    // The fields' texts live in the sheet; only the pages written are used.
    out.text = std::make_unique_for_overwrite<char[]>(
        (kMaxRowsKept + 1) * kFieldsPerLine * kMaxFieldLength);
    next_row_text_ = out.text.get();
    // The header's after the room of all the rows kept.
    header_text_ =
        next_row_text_ + kMaxRowsKept * kFieldsPerLine * kMaxFieldLength;
    rows_.reserve(kRecordCount + 1);
  }

  void Read(Part& xml) {
    xml.Root("worksheet");
    bool in_data = false, in_row = false, in_cell = false;
    ItemText item(5);  // The <is> of an inline text, at depth 5.
    bool in_item = false;
    std::string* target = nullptr;  // Where the text of a <v> or <f> goes.
    for (Event e; (e = xml.Next()) != XmlReader::kEnd;) {
      const int depth = xml.depth();
      if (e == XmlReader::kText) {
        if (!in_cell || skip_row_) continue;
        std::string* to = depth == 5 ? target : nullptr;
        if (in_item && item.Holds(depth)) to = &cell_.inline_text;
        if (to == nullptr) continue;
        cell_.value_shown = cell_.value_shown || to == &cell_.value_text;
        cell_.inline_shown = cell_.inline_shown || to == &cell_.inline_text;
        if (cell_.read || (to == &cell_.value_text && KeepsValue())) {
          to->append(xml.xml().text());
          if (to == &cell_.value_text) cell_.value = cell_.value_text;
        }
      } else if (e == XmlReader::kStartTag) {
        const std::string_view name = xml.xml().name();
        switch (depth) {
          case 2:
            in_data = NameIs(name, "sheetData");
            break;
          case 3:
            in_row = in_data && NameIs(name, "row");
            if (in_row) BeginRow(xml);
            break;
          case 4:
            in_cell = in_row && NameIs(name, "c");
            if (!in_cell) break;
            BeginCell(xml);
            {
              // Nearly every cell is <c ...><v>plain</v></c>, read in one
              // go, as the events below read it.
              std::string_view plain;
              if (xml.xml().PlainChildText("v", plain)) {
                cell_.has_value = true;
                cell_.value_shown = !plain.empty();
                if (KeepsValue()) cell_.value = plain;
                if (!skip_row_) cells_.Read(cell_, row_);
                in_cell = false;
              }
            }
            break;
          case 5:
            if (!in_cell) break;
            if (NameIs(name, "v") && !cell_.has_value) {
              cell_.has_value = true;
              // A value is plain text nearly always, read in one go.
              std::string_view plain;
              if (xml.xml().PlainElementText(plain)) {
                cell_.value_shown = !plain.empty();
                if (KeepsValue()) cell_.value = plain;
              } else {
                target = &cell_.value_text;
              }
            } else if (NameIs(name, "f") && !cell_.has_formula) {
              cell_.has_formula = true;
              target = &cell_.formula;
            } else if (NameIs(name, "is") && !cell_.has_inline) {
              cell_.has_inline = in_item = true;
            }
            break;
          default: {
            std::string_view plain;
            if (in_item && item.Start(depth, LocalName(name)) && !skip_row_ &&
                xml.xml().PlainElementText(plain)) {
              cell_.inline_shown = cell_.inline_shown || !plain.empty();
              if (cell_.read) cell_.inline_text += plain;
              item.TextRead();
            }
          }
        }
      } else {
        switch (depth) {
          case 2:
            in_data = false;
            break;
          case 3:
            if (in_row) EndRow();
            in_row = false;
            break;
          case 4:
            if (in_cell && !skip_row_) cells_.Read(cell_, row_);
            in_cell = false;
            break;
          case 5:
            target = nullptr;
            in_item = false;
            break;
          default:
            if (in_item) item.End(depth);
        }
      }
    }
  }

  // What was read, once Read() is done.
  bool has_header() const { return has_header_; }
  const Row& header() const { return header_; }
  std::vector<Row>& rows() { return rows_; }
  bool more() const { return more_; }
  // Notes of rows without a station.
  std::vector<CellNote>& stray_notes() { return stray_notes_; }

 private:
  // Whether the cell's value is kept: the value of a cell right of column
  // L is only seen, but for the index of a shared text.
  bool KeepsValue() const {
    return cell_.read || cell_.type == CellType::kShared;
  }

  // The attribute of that local name of the last start tag, or "".
  static std::string_view AttributeOf(Part& xml, std::string_view local) {
    XmlReader& reader = xml.xml();
    for (size_t i = 0; i < reader.attribute_count(); ++i) {
      if (NameIs(reader.attribute_name(i), local)) {
        return reader.attribute_value(i);
      }
    }
    return {};
  }

  void BeginRow(Part& xml) {
    const std::string_view r = AttributeOf(xml, "r");
    const int number = r.empty() ? last_row_ + 1 : ParseNumber(r);
    if (number < 1) throw Refused{"a row of " + sheet_ + " has no number"};
    if (number > last_row_wanted_) throw EnoughRows{};
    last_row_ = number;
    last_column_ = -1;
    skip_row_ = rows_.size() == kMaxRowsKept && number != kHeaderRow;
    more_ = more_ || skip_row_;
    row_ = Row();
    row_.number = number;
    row_digits_ = std::to_string(number);
    cells_.NewRow(number == kHeaderRow ? header_text_ : next_row_text_);
  }

  void BeginCell(Part& xml) {
    std::string_view r, type;
    XmlReader& reader = xml.xml();
    std::string_view style;
    for (size_t i = 0; i < reader.attribute_count(); ++i) {
      // Nearly always a name of one letter without a prefix.
      std::string_view local = reader.attribute_name(i);
      if (local.size() != 1) local = LocalName(local);
      if (local.size() != 1) continue;
      if (local[0] == 'r') {
        r = reader.attribute_value(i);
      } else if (local[0] == 't') {
        type = reader.attribute_value(i);
      } else if (local[0] == 's') {
        style = reader.attribute_value(i);
      }
    }
    int column = last_column_ + 1, cell_row = row_.number;
    // Nearly every reference is one letter and the row's own number.
    const bool plain = r.size() == row_digits_.size() + 1 && r[0] >= 'A' &&
                       r[0] <= 'Z' && Same(r.substr(1), row_digits_);
    if (plain) {
      column = r[0] - 'A';
    } else if (!r.empty() && (!ParseReference(r, column, cell_row) ||
                              cell_row != row_.number)) {
      throw Refused{"cell " + std::string(r) + " of " + sheet_ +
                    " is inside row " + std::to_string(row_.number)};
    }
    last_column_ = column;
    cell_.column = column;
    cell_.read = column < kFieldsPerLine;
    cell_.type = TypeOf(type);
    // The format matters only to a number where a text belongs; without an
    // s, a cell has the first.
    cell_.style = cell_.type == CellType::kNumber && column >= kUserIdColumn &&
                          !style.empty()
                      ? ParseIndex(style)
                      : 0;
    cell_.has_value = cell_.has_formula = cell_.has_inline = false;
    cell_.value_shown = cell_.inline_shown = false;
    cell_.value = {};
    cell_.value_text.clear();
    cell_.formula.clear();
    cell_.inline_text.clear();
  }

  void EndRow() {
    if (skip_row_) return;
    if (row_.number == kHeaderRow) {
      if (has_header_) {
        throw Refused{"row 1 of " + sheet_ + " is there twice"};
      }
      header_ = std::move(row_);
      has_header_ = true;
    } else if (row_.has_value) {
      rows_.push_back(std::move(row_));
      next_row_text_ = cells_.end();
    } else {
      // A value right of column L in a row without a station: told of the
      // row, in a note of its own, up to as many rows as are kept.
      for (CellNote& note : row_.notes) {
        if (note.kind != kExtraCells || stray_notes_.size() == kMaxRowsKept) {
          continue;
        }
        note.text = "cell " + CellName(note.column, row_.number) +
                    " holds a value right of column L in a row without a "
                    "station; W reads only columns A to L";
        note.line = note.column = -1;
        note.number = row_.number;
        stray_notes_.push_back(std::move(note));
      }
    }
  }

  CellReader cells_;
  const std::string& sheet_;
  char* next_row_text_ = nullptr;  // After the texts of the rows kept.
  char* header_text_ = nullptr;
  std::vector<Row> rows_;
  std::vector<CellNote> stray_notes_;
  Row header_, row_;
  Cell cell_;
  bool has_header_ = false, more_ = false, skip_row_ = false;
  int last_row_ = 0, last_column_ = -1;
  std::string row_digits_;  // The row's number, as a reference gives it.
  int last_row_wanted_;
};

// The header may stand in any of the first rows, below a title.
constexpr int kLastHeaderRow = 5;

// The first column of columns A to L whose cell in `row` does not name it
// as the header does; kFieldsPerLine when each does.
int FirstColumnNotNamed(const Row& row) {
  int column = 0;
  while (column < kFieldsPerLine &&
         NamesColumn(row.fields[column].text, kColumns[column].name)) {
    ++column;
  }
  return column;
}

bool IsHeader(const Row& row) {
  return FirstColumnNotNamed(row) == kFieldsPerLine;
}

// Whether a row reads as a station's: columns A and B hold numbers, as the
// export writes a station's port and position.
bool IsStationRow(const Row& row) {
  return PlaceNumber(row.fields[kPortColumn].text) >= 0 &&
         PlaceNumber(row.fields[kPositionColumn].text) >= 0;
}

// Whether the worksheet in `part` holds stations, by its first rows only:
// a header in one of rows 1 to kLastHeaderRow, or a row that reads as a
// station's up to the row after them. What cannot be read holds none.
bool HoldsStations(Workbook& book, const std::string& part,
                   const SharedTexts& shared, DateFormats& dates) {
  const std::string name = "its sheet";
  Sheet rows_read;
  RowsReader reader(shared, name, dates, false, rows_read, kLastHeaderRow + 1);
  try {
    Part xml(book.Text(part, kMaxPartSize), part);
    reader.Read(xml);
  } catch (const EnoughRows&) {
  } catch (const Refused&) {
  }
  if (reader.has_header() &&
      (IsHeader(reader.header()) || IsStationRow(reader.header()))) {
    return true;
  }
  return std::any_of(reader.rows().begin(), reader.rows().end(),
                     [](const Row& row) {
                       return IsStationRow(row) ||
                              (row.number <= kLastHeaderRow && IsHeader(row));
                     });
}

Sheet Read(std::string_view bytes) {
  if (bytes.size() > kMaxWorkbookSize) {
    throw Refused{"it is larger than " +
                  std::to_string(kMaxWorkbookSize / (1024 * 1024)) +
                  " MiB, far more than a workbook of 512 stations needs "
                  "(pictures or other sheets in it?): export it again"};
  }
  if (bytes.substr(0, kCompoundFileSignature.size()) ==
      kCompoundFileSignature) {
    throw Refused{
        "it is saved with a password, or in the old .xls format: "
        "open it in the spreadsheet program and save it as an "
        "Excel workbook (.xlsx) without a password"};
  }
  Workbook book(bytes);
  // The workbook, from the package's relationships.
  std::string workbook_part = kWorkbookPart;
  for (const Relation& r : Relations(book, "")) {
    if (EndsWith(r.type, "/officeDocument")) workbook_part = r.target;
  }
  const SheetList list = Sheets(book, workbook_part);
  const SheetEntry& entry = list.sheets[list.stations];
  // The part of each worksheet, by the sheets' order ("" for a sheet of
  // another kind, a chart's).
  std::vector<std::string> parts(list.sheets.size());
  std::string shared_part, styles_part;
  for (const Relation& r : Relations(book, workbook_part)) {
    if (EndsWith(r.type, "/worksheet")) {
      for (size_t i = 0; i < list.sheets.size(); ++i) {
        if (r.id == list.sheets[i].id) parts[i] = r.target;
      }
    }
    if (EndsWith(r.type, "/sharedStrings")) shared_part = r.target;
    if (EndsWith(r.type, "/styles")) styles_part = r.target;
  }
  const std::string& worksheet_part = parts[list.stations];
  if (worksheet_part.empty()) throw Refused{"it holds no worksheet"};
  const std::string sheet_name = "its sheet " + Quoted(entry.name);

  SharedTexts shared;
  if (!shared_part.empty()) {
    Part xml(book.Text(shared_part, kMaxPartSize), shared_part);
    shared.Read(xml, shared_part);
  }
  DateFormats dates(book, styles_part);

  Sheet sheet;
  sheet.file = kWorkbookFile;  // Its own name, where the caller knows it.
  sheet.names = kRowNames;
  RowsReader reader(shared, sheet_name, dates, list.date1904, sheet);
  {
    Part xml(book.Text(worksheet_part, kMaxPartSize), worksheet_part);
    reader.Read(xml);
  }
  // Rows are kept in the order of their numbers, as a spreadsheet program
  // writes them; others are sorted.
  std::vector<Row>& rows = reader.rows();
  const auto by_number = [](const Row& a, const Row& b) {
    return a.number < b.number;
  };
  if (!std::is_sorted(rows.begin(), rows.end(), by_number)) {
    std::stable_sort(rows.begin(), rows.end(), by_number);
  }
  // The header: row 1, or below a title, where no row above it reads as a
  // station's; the stations' rows follow it.
  int header_row = kHeaderRow;
  if (!reader.has_header() || !IsHeader(reader.header())) {
    size_t at = 0;
    while (at < rows.size() && rows[at].number <= kLastHeaderRow &&
           !IsHeader(rows[at])) {
      ++at;
    }
    if (at == rows.size() || rows[at].number > kLastHeaderRow) {
      if (!reader.has_header()) {
        throw Refused{sheet_name +
                      " has no header row (row 1, naming the columns Port, "
                      "Position, UserId ...): export it again"};
      }
      const int column = FirstColumnNotNamed(reader.header());
      throw Refused{"cell " + CellName(column, kHeaderRow) + " of " +
                    sheet_name + " holds " +
                    Quoted(reader.header().fields[column].text) +
                    " where the header " + std::string(kColumns[column].name) +
                    " belongs: the columns are not those of a sheet of "
                    "stations"};
    }
    header_row = rows[at].number;
    int station_row =
        reader.has_header() && IsStationRow(reader.header()) ? kHeaderRow : 0;
    for (size_t i = 0; station_row == 0 && i < at; ++i) {
      if (IsStationRow(rows[i])) station_row = rows[i].number;
    }
    if (station_row != 0) {
      throw Refused{sheet_name + " has its header in row " +
                    std::to_string(header_row) + ", below a station in row " +
                    std::to_string(station_row) +
                    ": W reads only the rows below the header; move it to "
                    "row 1, or export again"};
    }
    rows.erase(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(at) + 1);
    sheet.names.first_number = header_row + 1;
    sheet.notes.push_back({-1, -1, "title rows",
                           "the header is in row " +
                               std::to_string(header_row) + " of " +
                               sheet_name + "; rows above it are not read"});
  }
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].number == rows[i - 1].number) {
      throw Refused{"row " + std::to_string(rows[i].number) + " of " +
                    sheet_name + " is there twice"};
    }
  }

  if (entry.hidden) {
    sheet.notes.push_back({-1, -1, "hidden sheet",
                           sheet_name + " is hidden; W reads it all the same"});
  }
  // Other worksheets that hold stations, which W never reads: a copy made
  // in the spreadsheet program and edited in place of the original.
  size_t looked_at = 0;
  for (size_t i = 0; i < list.sheets.size(); ++i) {
    if (i == list.stations || parts[i].empty() ||
        looked_at++ >= kMaxOtherSheetsLookedAt) {
      continue;
    }
    if (HoldsStations(book, parts[i], shared, dates)) {
      sheet.notes.push_back(
          {-1, -1, std::string(kUnreadStationsKind),
           "the workbook's sheet " + Quoted(list.sheets[i].name) +
               " also holds stations, and W does not read it: W reads " +
               Quoted(entry.name)});
    }
  }
  for (CellNote& note : reader.stray_notes()) {
    if (note.number > header_row) sheet.notes.push_back(std::move(note));
  }
  sheet.more_lines =
      reader.more() || rows.size() > static_cast<size_t>(kRecordCount);
  sheet.line_count = static_cast<int>(
      std::min(rows.size(), static_cast<size_t>(kRecordCount)));
  // The lines of the rows, then empty ones up to the table's size.
  sheet.lines.reserve(kRecordCount);
  for (int k = 0; k < sheet.line_count; ++k) {
    Row& row = rows[static_cast<size_t>(k)];
    SheetLine& line = sheet.lines.emplace_back();
    line.present = true;
    std::copy(std::begin(row.fields), std::end(row.fields), line.fields);
    sheet.numbers.push_back(row.number);
    for (CellNote& note : row.notes) {
      note.line = k;
      sheet.notes.push_back(std::move(note));
    }
  }
  sheet.lines.resize(kRecordCount);
  // Which sheet is read is told where there was a choice.
  if (list.sheets.size() > 1)
    sheet.source = "the worksheet " + Quoted(entry.name);
  return sheet;
}

}  // namespace

Sheet ReadWorkbook(std::string_view bytes) {
  try {
    return Read(bytes);
  } catch (const Refused& refused) {
    Sheet sheet;
    sheet.file = kWorkbookFile;
    sheet.names = kRowNames;
    sheet.lines.resize(kRecordCount);
    sheet.refusal = refused.why;
    return sheet;
  }
}
