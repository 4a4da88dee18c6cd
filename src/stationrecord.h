// One station of the installation, whose memory image is one record of
// STATIONS.DB, with the facts of its fields: the place of an index, the
// letters of a mask, the token of a status code.

#ifndef STATIONEDIT_STATIONRECORD_H_
#define STATIONEDIT_STATIONRECORD_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// STATIONS.DB is kRecordCount records of kRecordSize bytes, back to back,
// with no header: record i is the station on port i / 64 at position i % 64.
inline constexpr int kPortCount = 8;
inline constexpr int kPortPositions = 64;
inline constexpr int kRecordCount = kPortCount * kPortPositions;
inline constexpr int kRecordSize = 196;
inline constexpr size_t kDatabaseSize = size_t{kRecordCount} * kRecordSize;
static_assert(kRecordCount == 512 && kDatabaseSize == 100352);
inline constexpr char kDatabaseFile[] = "STATIONS.DB";
inline constexpr char kSheetFile[] = "STATIONS.csv";

// One station record. The fields lie back to back with no padding, so the
// struct is moved to and from the file as one block of kRecordSize bytes.
//
//   bytes    field          content
//   0..1     StationNumber  the record's index, 16 bits
//   2        Port           index / 64
//   3        PortPosition   index % 64
//   4        ZeroByteA      0
//   5..9     UserId         four ASCII letters or digits and a NUL
//   10..26   Label1         16 bytes and a NUL; a blank label is 16 spaces
//   27..43   Label2         as Label1
//   44..45   Bed1           one ASCII letter or digit and a NUL
//   46..47   Bed2           as Bed1
//   48       OnLine         0 offline, 1 online
//   49       Priority       0 routine, 1 personal attention, 2 priority
//   50       Privacy        0 non-private, 1 private
//   51       PagingEnabled  0 disabled, 1 enabled
//   52..53   LetterMask     bit k is the letter 'A' + k, k from 0 to 15
//   54..195  the fixed tail: values the installation expects in every
//            record, which the tool writes and never edits or reads.
//
// Numbers of more than one byte are little-endian on disk and native in
// memory; the build refuses a big-endian host below (a port to one would
// swap the 16-bit fields on the way in and out).
//
// The default constructor sets the fixed tail, ZeroByteA and LetterMask as
// the installation expects; every other byte starts as zero, so a record
// image never holds uninitialised memory.
struct StationRecord {
  uint16_t StationNumber = 0;
  uint8_t Port = 0;
  uint8_t PortPosition = 0;
  uint8_t ZeroByteA = 0;
  char UserId[5] = {};
  char Label1[17] = {};
  char Label2[17] = {};
  char Bed1[2] = {};
  char Bed2[2] = {};
  uint8_t OnLine = 0;
  uint8_t Priority = 0;
  uint8_t Privacy = 0;
  uint8_t PagingEnabled = 0;
  uint16_t LetterMask = 0;
  // The fixed tail.
  uint16_t AllOnesWord = 0xFFFF;
  uint16_t PresetWords[14] = {96, 75, 72, 71, 68, 68, 68,
                              56, 56, 56, 97, 49, 50, 56};
  uint16_t ZeroWordsA[6] = {};
  uint16_t SequenceWords[14] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  uint16_t ZeroWordsB[7] = {};
  uint8_t ZeroByteB = 0;
  uint8_t ZeroBytesA[6] = {};
  uint8_t ZeroByteC = 0;
  uint8_t ZeroBytesB[50] = {};
};

static_assert(std::endian::native == std::endian::little,
              "STATIONS.DB is little-endian; a big-endian port must swap "
              "the 16-bit fields");
static_assert(std::is_trivially_copyable_v<StationRecord>);
static_assert(std::is_standard_layout_v<StationRecord>);
static_assert(sizeof(StationRecord) == kRecordSize);
static_assert(offsetof(StationRecord, StationNumber) == 0);
static_assert(offsetof(StationRecord, Port) == 2);
static_assert(offsetof(StationRecord, PortPosition) == 3);
static_assert(offsetof(StationRecord, ZeroByteA) == 4);
static_assert(offsetof(StationRecord, UserId) == 5);
static_assert(offsetof(StationRecord, Label1) == 10);
static_assert(offsetof(StationRecord, Label2) == 27);
static_assert(offsetof(StationRecord, Bed1) == 44);
static_assert(offsetof(StationRecord, Bed2) == 46);
static_assert(offsetof(StationRecord, OnLine) == 48);
static_assert(offsetof(StationRecord, Priority) == 49);
static_assert(offsetof(StationRecord, Privacy) == 50);
static_assert(offsetof(StationRecord, PagingEnabled) == 51);
static_assert(offsetof(StationRecord, LetterMask) == 52);
static_assert(offsetof(StationRecord, AllOnesWord) == 54);
static_assert(offsetof(StationRecord, PresetWords) == 56);
static_assert(offsetof(StationRecord, ZeroWordsA) == 84);
static_assert(offsetof(StationRecord, SequenceWords) == 96);
static_assert(offsetof(StationRecord, ZeroWordsB) == 124);
static_assert(offsetof(StationRecord, ZeroByteB) == 138);
static_assert(offsetof(StationRecord, ZeroBytesA) == 139);
static_assert(offsetof(StationRecord, ZeroByteC) == 145);
static_assert(offsetof(StationRecord, ZeroBytesB) == 146);

inline constexpr int kLabelSize = 16;
inline constexpr int kUserIdSize = 4;
static_assert(sizeof(StationRecord::UserId) == kUserIdSize + 1);
static_assert(sizeof(StationRecord::Label1) == kLabelSize + 1);

// The place of the station with record index `index`: its port (0 to 7) and
// its position on the port (0 to 63), and the index of a place.
constexpr int PortOf(int index) { return index / kPortPositions; }
constexpr int PositionOf(int index) { return index % kPortPositions; }
constexpr int IndexOf(int port, int position) {
  return port * kPortPositions + position;
}

// A label of 16 spaces is shown as this token, and the token reads back as
// 16 spaces.
inline constexpr std::string_view kLabelBlankToken = "16CharLabelBlank";

// Bit k of LetterMask is the letter at position k.
inline constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOP";
static_assert(kLetters.size() == 8 * sizeof(StationRecord::LetterMask));

// The letters of the set bits of `mask`, in bit order: "ACP".
inline std::string LettersOf(uint16_t mask) {
  std::string letters;
  for (size_t bit = 0; bit < kLetters.size(); ++bit) {
    if (mask & (1u << bit)) letters += kLetters[bit];
  }
  return letters;
}

// The bit of a letter A to P, in either case; 0 for any other character.
constexpr uint16_t LetterBit(char c) {
  if (c >= 'A' && c <= 'P') return static_cast<uint16_t>(1u << (c - 'A'));
  if (c >= 'a' && c <= 'p') return static_cast<uint16_t>(1u << (c - 'a'));
  return 0;
}

// A UserId character and a bed: an ASCII digit or letter. A byte above 0x7F
// is neither, whatever the locale says.
constexpr bool IsDigitOrLetter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// The tokens of one status column: the token of stored value v is
// tokens[v]; any other stored value is shown as the error token, which never
// reads back as a value.
struct StatusTokens {
  std::string_view tokens[3];
  int count;
  std::string_view error_token;
};

inline constexpr StatusTokens kOnLineTokens = {
    {"offline", "online"}, 2, "error in online/offline"};
inline constexpr StatusTokens kPriorityTokens = {
    {"routine", "pers attn", "priority"}, 3, "error in priority"};
inline constexpr StatusTokens kPrivacyTokens = {
    {"non-private", "private"}, 2, "error in privacy"};
inline constexpr StatusTokens kPagingTokens = {
    {"paging disabled", "paging enabled"}, 2, "error in paging e/d"};

// The token that shows stored value `value`: its own, or the error token.
constexpr std::string_view TokenOf(const StatusTokens& column, uint8_t value) {
  return value < column.count ? column.tokens[value] : column.error_token;
}

#endif  // STATIONEDIT_STATIONRECORD_H_
