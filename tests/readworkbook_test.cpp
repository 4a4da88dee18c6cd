// What a workbook costs to read: for each part, the shapes that cost it the
// most, at the limits a workbook may have (2 MiB of file, 2 MiB of each part
// unpacked), each read in well under a second and 16 MiB. Memory is the
// heap's peak, counted here for the whole test binary.

#include "readworkbook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "fixtures.h"
#include "workbook.h"
#include "xmlnamespaces.h"

namespace {

// The bytes the heap holds now, and the most it held since the last reset.
std::atomic<size_t> g_live{0}, g_peak{0};

// Room before each block for its size, kept as aligned as the block.
constexpr size_t kHeader = alignof(std::max_align_t);

void* Allocate(size_t size) {
  char* block = static_cast<char*>(std::malloc(size + kHeader));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(block) = size;
  const size_t live = g_live.fetch_add(size) + size;
  for (size_t peak = g_peak.load();
       live > peak && !g_peak.compare_exchange_weak(peak, live);) {
  }
  return block + kHeader;
}

void Free(void* p) {
  if (p == nullptr) return;
  char* const block = static_cast<char*>(p) - kHeader;
  g_live.fetch_sub(*reinterpret_cast<size_t*>(block));
  std::free(block);
}

}  // namespace

// Every form of new and delete but the over-aligned ones (which no code
// here uses), so that each block is freed by the form that counted it.
void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace {

// Under AddressSanitizer and the standard library's assertions (a debug
// build) a read takes some thirty times as long.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSeconds = 30;
#else
constexpr double kSeconds = 1;
#endif
constexpr size_t kMemory = 16 << 20;

// What reading `file` took: its time, and the heap's peak above what it
// held before, with the file's own bytes.
struct Cost {
  double seconds;
  size_t bytes;
};

Cost ReadCost(const std::string& file, Sheet& sheet) {
  const size_t before = g_live.load();
  g_peak = before;
  const auto start = std::chrono::steady_clock::now();
  sheet = ReadWorkbook(file);
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  return {took.count(), g_peak.load() - before + file.size()};
}

// `unit` again and again after `start`, as long as `start`, the copies and
// `end` stay within `limit` bytes.
std::string Repeated(const std::string& start, const std::string& unit,
                     const std::string& end, size_t limit) {
  std::string out = start;
  const size_t copies = (limit - start.size() - end.size()) / unit.size();
  out.reserve(start.size() + copies * unit.size() + end.size());
  for (size_t i = 0; i < copies; ++i) out += unit;
  return out + end;
}

// The header and the stations' rows of ValidSheet(), each with `cell` (of
// its row, "%" for its number) in place of its UserId.
std::string RowsWithUserId(const std::string& cell) {
  std::string rows = HeaderRowXml();
  int row = 2;
  for (const std::string& line : SplitLines(ValidSheet())) {
    std::vector<std::string> fields;
    for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
      end = line.find(',', start);
      fields.push_back(line.substr(start, end - start));
    }
    fields[kUserIdColumn].clear();  // No cell.
    std::string station = StationRowXml(row, fields);
    std::string own = cell;
    for (size_t at; (at = own.find('%')) != std::string::npos;) {
      own.replace(at, 1, std::to_string(row));
    }
    station.insert(station.size() - 6, own);  // Before "</row>".
    rows += station;
    ++row;
  }
  return rows;
}

// The workbook of `rows` (its worksheet's <sheetData>) and of the given
// shared texts and styles (the inside of their parts).
std::string Workbook(const std::string& rows, const std::string& shared = "",
                     const std::string& styles = "") {
  WorkbookParts book;
  book.sheets = {{"Stations", rows}};
  book.shared = shared;
  book.styles = styles;
  return WorkbookOf(book);
}

struct Shape {
  const char* what;
  std::string file;
  int lines;  // What it reads, or -1 where it is refused.
};

// Each shape's file is built when its turn comes, so that no more than one
// is held at once.
void ExpectWithinBounds(const char* what, const std::string& file, int lines) {
  ASSERT_LE(file.size(), kMaxWorkbookSize) << what;
  Sheet sheet;
  const Cost cost = ReadCost(file, sheet);
  std::cout << what << ": " << cost.seconds * 1000 << " ms, "
            << cost.bytes / 1024 << " KiB\n";
  EXPECT_LT(cost.seconds, kSeconds) << what;
  EXPECT_LT(cost.bytes, kMemory) << what;
  if (lines < 0) {
    EXPECT_NE(sheet.refusal, "") << what;
  } else {
    EXPECT_EQ(sheet.refusal, "") << what;
    EXPECT_EQ(sheet.line_count, lines) << what;
  }
}

TEST(ReadWorkbookCostTest, StylesOfManyFormatsAndManyCellFormats) {
  // Formats of their own in half the part, cell formats of no format of
  // their own in the other half (each would be looked for among all the
  // formats), and a number in each station's UserId whose format is the
  // last, a date's.
  std::string styles = "<numFmts>";
  for (int id = 164; styles.size() < kMaxPartSize / 2; ++id) {
    styles +=
        "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"0.0\"/>";
  }
  styles = Repeated(styles + "</numFmts><cellXfs>", "<xf/>",
                    "<xf numFmtId=\"14\"/></cellXfs>", kMaxPartSize - 1024);
  size_t cell_formats = 0;
  for (size_t at = 0; (at = styles.find("<xf", at)) != std::string::npos;
       ++at) {
    ++cell_formats;
  }
  const std::string last = std::to_string(cell_formats - 1);
  ExpectWithinBounds("many formats, many cell formats",
                     Workbook(RowsWithUserId("<c r=\"C%\" s=\"" + last +
                                             "\"><v>45293</v></c>"),
                              "", styles),
                     kRecordCount);
}

TEST(ReadWorkbookCostTest, ManyRelationshipsAndManySheets) {
  // As many sheets as the workbook part holds, each with a relationship,
  // all of them to the one worksheet; one target of ".." upon "..".
  std::string sheets, relations;
  const std::string rel =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  for (int i = 0; sheets.size() < kMaxSmallPartSize - 1024 &&
                  relations.size() < kMaxSmallPartSize - 66 * 1024;
       ++i) {
    const std::string id = std::to_string(i);
    sheets += "<sheet name=\"S" + id + "\" sheetId=\"" + id + "\" r:id=\"r" +
              id + "\"/>";
    relations += "<Relationship Id=\"r" + id + "\" Type=\"" + rel +
                 "/worksheet\" Target=\"worksheets/stations.xml\"/>";
  }
  relations += "<Relationship Id=\"far\" Type=\"" + rel +
               "/worksheet\" Target=\"" +
               Repeated("", "a/../", "x.xml", 64 * 1024) + "\"/>";
  const std::string base = Workbook(ValidRowsXml());
  ZipReader zip;
  ASSERT_TRUE(zip.Open(base).ok());
  std::vector<std::pair<std::string, std::string>> parts;
  for (const ZipPart& part : zip.parts()) {
    std::string bytes;
    ASSERT_TRUE(Extract(zip, part.name, kMaxPartSize, bytes).ok());
    if (part.name == "xl/book.xml") {
      bytes.insert(bytes.find("</sheets>"), sheets);
    } else if (part.name == "xl/_rels/book.xml.rels") {
      bytes.insert(bytes.find("</Relationships>"), relations);
    }
    parts.push_back({part.name, bytes});
  }
  ExpectWithinBounds("many relationships, many sheets", ZipOf(parts),
                     kRecordCount);
}

TEST(ReadWorkbookCostTest, TextsOfManyRuns) {
  // One shared text of as many rich-text runs as the part holds, and one
  // inline text of as many as the worksheet holds after its stations.
  const std::string run = "<r><rPr><b/></rPr><t>x</t></r>";
  const std::string shared =
      "<si><t>0001</t></si>" +
      Repeated("<si>", run, "</si>", kMaxPartSize - 1024);
  std::string rows = ValidRowsXml();
  rows += Repeated("<row r=\"600\"><c r=\"D600\" t=\"inlineStr\"><is>", run,
                   "</is></c></row>", kMaxPartSize - rows.size() - 1024);
  ExpectWithinBounds("many runs", Workbook(rows, shared), kRecordCount);
}

TEST(ReadWorkbookCostTest, ManyCellsNamingOneText) {
  // A shared text as long as the part holds, named by every cell the
  // worksheet holds after its stations (as a value right of column L).
  const std::string shared =
      Repeated("<si><t>", "W", "</t></si>", kMaxPartSize - 1024);
  std::string rows = ValidRowsXml();
  rows += Repeated("<row r=\"600\">", "<c t=\"s\"><v>0</v></c>", "</row>",
                   kMaxPartSize - rows.size() - 1024);
  ExpectWithinBounds("many cells naming one text", Workbook(rows, shared),
                     kRecordCount);
}

TEST(ReadWorkbookCostTest, ManyNamespacesAndNamespacedAttributes) {
  // As many namespaces in force as allowed, of long prefixes that differ
  // only at their end, and then elements of another namespace, each of as
  // many attributes as allowed, of the outermost prefix and of names that
  // differ only at their end: each name looked up through all of them.
  const auto numbered = [](const std::string& name, int i) {
    return name + std::to_string(100 + i);  // All of one length.
  };
  const std::string prefix(200, 'p');
  std::string declared;
  for (int i = 0; i + 1 < kMaxXmlAttributes; ++i) {  // And r="600".
    declared += " xmlns:" + numbered(prefix, i) + "=\"" +
                numbered("urn:" + std::string(200, 'u'), i) + "\"";
  }
  std::string element = "<" + numbered(prefix, 0) + ":e";
  for (int i = 0; i < kMaxXmlAttributes; ++i) {
    element += " " + numbered(prefix, 0) + ":" +
               numbered(std::string(20, 'a'), i) + "=\"\"";
  }
  element += "/>";
  std::string rows = ValidRowsXml();
  rows.insert(0, Repeated("<row r=\"600\"" + declared + ">", element, "</row>",
                          kMaxPartSize - rows.size() - 1024));
  // The rows before the header's are passed over; the others sorted.
  ExpectWithinBounds("many namespaces and attributes", Workbook(rows),
                     kRecordCount);
}

TEST(ReadWorkbookCostTest, CopiesOfTheWorksheetThatHoldStations) {
  // The worksheet and as many copies as are read, each a part as large as
  // a part may be: every copy read whole.
  std::string large = ValidRowsXml();
  large = Repeated(large, "<row r=\"9999\"/>", "", kMaxPartSize - 4096);
  WorkbookParts book;
  book.sheets = {{"Stations", large}};
  for (size_t i = 0; i < kMaxOtherSheetsLookedAt; ++i) {
    book.sheets.push_back({"Stations (" + std::to_string(i + 2) + ")", large});
  }
  ExpectWithinBounds("copies of the worksheet", WorkbookOf(book), kRecordCount);
}

}  // namespace
