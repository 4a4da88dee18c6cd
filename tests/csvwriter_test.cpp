// The sheet: a station rendered as its line, and the fields read back.

#include "csvwriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "fixtures.h"

namespace {

// Checks the text of one rendered station byte for byte. ExampleStation builds a record whose line
// is known in full, and the first test compares that line. The table test then starts each case
// from a fresh example, lets the case change a few fields and compares again, so a difference
// points at the changed fields. Index 2 * 64 + 5 is port 2, position 5, which the line shows as
// "3,5".
StationRecord ExampleStation() {
  StationRecord r = MakeStation(2 * 64 + 5, "12AB", "WEST WING ROOM 1",
                                std::string(16, ' '), 'A', 'B');
  r.OnLine = 1;
  r.Priority = 1;
  r.Privacy = 0;
  r.PagingEnabled = 1;
  // Bit 0 is A and bit 15 is P: 0x8005 sets bits 0, 2 and 15.
  r.LetterMask = 0x8005;  // A, C and P
  return r;
}

TEST(RenderLineTest, ExampleStation) {
  EXPECT_EQ(RenderLine(ExampleStation()),
            "3,5,12AB,WEST WING ROOM 1,16CharLabelBlank,A,B,online,pers attn,"
            "non-private,paging enabled,ACP\r\n");
}

// Each case changes the example station and names the line it must give.
struct RenderCase {
  const char* name;
  // A plain function pointer can hold these lambdas because none of them captures anything.
  void (*change)(StationRecord&);
  std::string line;
};

// kTail and kHead have to stay above kRenderCases: objects at namespace scope are initialised in
// the order of their definitions, and the table joins both strings while it is being built.
const std::string kTail =
    ",A,B,online,pers attn,non-private,paging enabled,ACP";
const std::string kHead = "3,5,12AB,WEST WING ROOM 1,16CharLabelBlank";

const RenderCase kRenderCases[] = {
    {"offline", [](StationRecord& r) { r.OnLine = 0; },
     kHead + ",A,B,offline,pers attn,non-private,paging enabled,ACP"},
    {"online error", [](StationRecord& r) { r.OnLine = 7; },
     kHead + ",A,B,error in online/offline,pers attn,non-private,paging "
             "enabled,ACP"},
    {"routine", [](StationRecord& r) { r.Priority = 0; },
     kHead + ",A,B,online,routine,non-private,paging enabled,ACP"},
    {"priority", [](StationRecord& r) { r.Priority = 2; },
     kHead + ",A,B,online,priority,non-private,paging enabled,ACP"},
    {"priority error", [](StationRecord& r) { r.Priority = 3; },
     kHead + ",A,B,online,error in priority,non-private,paging enabled,ACP"},
    {"private", [](StationRecord& r) { r.Privacy = 1; },
     kHead + ",A,B,online,pers attn,private,paging enabled,ACP"},
    {"privacy error", [](StationRecord& r) { r.Privacy = 255; },
     kHead + ",A,B,online,pers attn,error in privacy,paging enabled,ACP"},
    {"paging disabled", [](StationRecord& r) { r.PagingEnabled = 0; },
     kHead + ",A,B,online,pers attn,non-private,paging disabled,ACP"},
    {"paging error", [](StationRecord& r) { r.PagingEnabled = 2; },
     kHead + ",A,B,online,pers attn,non-private,error in paging e/d,ACP"},
    {"no letters", [](StationRecord& r) { r.LetterMask = 0; },
     kHead + ",A,B,online,pers attn,non-private,paging enabled,"},
    {"all letters", [](StationRecord& r) { r.LetterMask = 0xFFFF; },
     kHead +
         ",A,B,online,pers attn,non-private,paging enabled,ABCDEFGHIJKLMNOP"},
    {"15 spaces and one byte",
     [](StationRecord& r) { std::memcpy(r.Label2, "               x", 16); },
     "3,5,12AB,WEST WING ROOM 1,               x" + kTail},
    {"16 NUL bytes", [](StationRecord& r) { std::memset(r.Label1, 0, 16); },
     "3,5,12AB," + std::string(16, '\0') + ",16CharLabelBlank" + kTail},
    {"port 255 and position 200",
     [](StationRecord& r) {
       // Neither value is in range: 255 + 1 must print as 256 and not wrap to 0, and 200 prints as
       // it stands.
       r.Port = 255;
       r.PortPosition = 200;
     },
     "256,200,12AB,WEST WING ROOM 1,16CharLabelBlank" + kTail},
    {"raw UserId and bed bytes",
     [](StationRecord& r) {
       // The length is given because a string copy would end at the NUL after one byte. The comma
       // is rendered bare, so this line holds one comma more than the others.
       std::memcpy(r.UserId, "1\0\xe9,", 4);
       r.Bed1[0] = '\0';
       r.Bed2[0] = '\x80';
     },
     "3,5," + std::string("1\0\xe9,", 4) +
         ",WEST WING ROOM 1,16CharLabelBlank," + std::string(1, '\0') +
         ",\x80,online,pers attn,non-private,paging enabled,ACP"},
};

TEST(RenderLineTest, Cases) {
  for (const RenderCase& c : kRenderCases) {
    StationRecord record = ExampleStation();
    c.change(record);
    EXPECT_EQ(RenderLine(record), c.line + "\r\n") << c.name;
  }
}

}  // namespace
