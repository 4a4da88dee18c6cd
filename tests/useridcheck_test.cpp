// The duplicate check on sheets given as strings.

#include "useridcheck.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "csvreader.h"
#include "fixtures.h"

namespace {

// Builds one sheet line of twelve fields: UserId in column 3, the beds in 6 and 7, CRLF at the
// end. The arguments go in unquoted, so a comma in one would shift the fields after it.
std::string Line(const std::string& user_id, const std::string& bed1,
                 const std::string& bed2) {
  return ",," + user_id + ",LABEL ONE,LABEL TWO," + bed1 + "," + bed2 +
         ",online,routine,private,paging enabled,AB\r\n";
}

// `count` lines of distinct stations, with some lines (numbered from 1)
// replaced.
std::string Sheet(int count, const std::map<int, std::string>& replaced = {}) {
  // Lines not replaced get the UserIds U101, U102 and so on, up to U612 for 512 lines. All are
  // four characters long, so they stay distinct although only four characters count, and the A and
  // B beds they share make no pair. A key in `replaced` above `count` is never looked up.
  std::string sheet;
  for (int line = 1; line <= count; ++line) {
    auto it = replaced.find(line);
    // GCC 12 at -O3 takes the one-character literal put before a new string
    // here for a copy that may overlap; it cannot (the literal is no part of
    // the string): a false -Wrestrict, silenced for this line alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    sheet += it != replaced.end()
                 ? it->second
                 : Line("U" + std::to_string(100 + line), "A", "B");
#pragma GCC diagnostic pop
  }
  return sheet;
}

std::vector<std::string> Report(const std::string& sheet) {
  return UserIdCheck(ReadCsv(sheet)).lines();
}

// The four lines reported for records `i` and `j`, both counted from 1 with the lower first. Each
// key is eight bytes: four of UserId, a space, the first bed, a space, the second bed.
std::vector<std::string> Expected(int i, int j, const std::string& key_i,
                                  const std::string& key_j) {
  return {"ERROR duplicate UserId/Bed combination in record " +
              std::to_string(i) + " with record " + std::to_string(j),
          key_i, key_j, "Program exiting to allow user to correct."};
}

// The key of a record with nothing in it. The length 8 has to be given, because a string made from
// the literal alone would end at its first NUL. The same holds for the keys with NULs in the cases
// below.
const std::string kNulKey("\0\0\0\0 \0 \0", 8);

struct DuplicateCase {
  const char* name;
  std::string sheet;
  std::vector<std::string> report;  // Empty: no duplicate.
};

// The check covers 512 records however many lines the sheet has, and records past its end count as
// all NUL. Ten lines thus leave 11 and 12 as the first equal pair, while 511 lines leave one blank
// record with no partner unless a line is blank in UserId and a bed too. The lowest first record
// decides which pair is reported: 1 with 9 comes before 3 with 4, though 4 is read sooner than 9.
// UserIds are compared as W would store them, but the report shows them as typed, such as "#"
// matching "8149".
const std::vector<DuplicateCase> kCases = {
    {"a sheet of distinct stations", Sheet(512), {}},
    {"the sample sheet", ValidSheet(), {}},
    {"first pair in order among three",
     Sheet(512, {{2, Line("1234", "A", "B")},
                 {3, Line("1234", "A", "C")},
                 {5, Line("1234", "A", "D")}}),
     Expected(2, 3, "1234 A B", "1234 A C")},
    {"a pair found later by i comes first by i",
     Sheet(512, {{1, Line("X", "1", "2")},
                 {9, Line("X", "2", "3")},
                 {3, Line("Y", "1", "2")},
                 {4, Line("Y", "1", "2")}}),
     Expected(1, 9, std::string("X\0\0\0 1 2", 8),
              std::string("X\0\0\0 2 3", 8))},
    {"beds match across the columns",
     Sheet(512, {{10, Line("W001", "A", "B")}, {20, Line("W001", "B", "C")}}),
     Expected(10, 20, "W001 A B", "W001 B C")},
    {"no bed in common",
     Sheet(512, {{10, Line("W001", "A", "B")}, {20, Line("W001", "C", "D")}}),
     {}},
    {"a record's own two beds alike",
     Sheet(512, {{10, Line("W001", "A", "A")}}),
     {}},
    {"case counts in UserIds",
     Sheet(512, {{10, Line("ab12", "A", "B")}, {20, Line("AB12", "A", "B")}}),
     {}},
    {"case counts in beds",
     Sheet(512, {{10, Line("ab12", "a", "b")}, {20, Line("ab12", "A", "B")}}),
     {}},
    {"only four characters of a UserId count",
     Sheet(512, {{10, Line("1234A", "A", "B")}, {20, Line("1234B", "A", "C")}}),
     Expected(10, 20, "1234 A B", "1234 A C")},
    {"only the first character of a bed counts",
     Sheet(512, {{10, Line("1234", "AB", "C")}, {20, Line("1234", "D", "A")}}),
     Expected(10, 20, "1234 A C", "1234 D A")},
    {"12 and 0012 are one UserId once W pads it",
     Sheet(512, {{10, Line("12", "A", "B")}, {20, Line("0012", "A", "B")}}),
     Expected(10, 20, std::string("12\0\0 A B", 8), "0012 A B")},
    {"a typed UserId and a bad one that W defaults to it",
     Sheet(512, {{3, Line("8149", "A", "B")}, {50, Line("#", "1", "A")}}),
     Expected(3, 50, "8149 A B", std::string("#\0\0\0 1 A", 8))},
    {"12 and 12 with spaces differ",
     Sheet(512, {{10, Line("12", "A", "B")}, {20, Line("12  ", "A", "B")}}),
     {}},
    {"short UserIds compare with NUL",
     Sheet(512, {{10, Line("12", "A", "B")}, {20, Line("12", "B", "C")}}),
     Expected(10, 20, std::string("12\0\0 A B", 8),
              std::string("12\0\0 B C", 8))},
    {"empty UserIds with a bed in common",
     Sheet(512, {{10, Line("", "A", "B")}, {20, Line("", "C", "A")}}),
     Expected(10, 20, std::string("\0\0\0\0 A B", 8),
              std::string("\0\0\0\0 C A", 8))},
    {"empty beds are the same NUL bed",
     Sheet(512, {{10, Line("77", "A", "")}, {20, Line("77", "C", "")}}),
     Expected(10, 20, std::string("77\0\0 A \0", 8),
              std::string("77\0\0 C \0", 8))},
    {"an empty sheet", "", Expected(1, 2, kNulKey, kNulKey)},
    {"ten lines only", Sheet(10), Expected(11, 12, kNulKey, kNulKey)},
    {"511 lines only", Sheet(511), {}},
    {"511 lines and an empty UserId and bed",
     Sheet(511, {{7, Line("", "", "B")}}),
     Expected(7, 512, std::string("\0\0\0\0 \0 B", 8), kNulKey)},
    {"lines after the 512th are never read",
     Sheet(512) + Line("U101", "A", "B"),
     {}},
    {"a 200-character label does not spoil the lines after it",
     Sheet(512, {{10, "1,9,U110," + std::string(200, 'L') +
                          ",X,A,B,online,"
                          "routine,private,paging enabled,\r\n"}}),
     {}},
};

TEST(FindDuplicateReportTest, Cases) {
  // A failed case is named and the loop goes on, so one run shows every case that fails.
  for (const DuplicateCase& c : kCases) {
    EXPECT_EQ(Report(c.sheet), c.report) << c.name;
  }
}

TEST(FindDuplicateReportTest,
     LinesWithoutTheLetterColumnAreStillOneStationEach) {
  // A spreadsheet program drops an empty last column from every line.
  std::string sheet;
  // Eleven fields a line instead of twelve. Were fields counted in twelves across line ends, the
  // 5632 fields here would fill fewer than 470 records, and the blank ones left over would be
  // reported as duplicates.
  for (int line = 1; line <= 512; ++line) {
    sheet += ",,U" + std::to_string(100 + line) +
             ",L1,L2,A,B,online,routine,private,paging enabled\r\n";
  }
  EXPECT_EQ(Report(sheet), std::vector<std::string>{});
}

}  // namespace
