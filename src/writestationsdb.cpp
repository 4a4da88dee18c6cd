// The import: every line of STATIONS.csv becomes one record of STATIONS.DB,
// each bad field replaced by its default with a console message.

#include "writestationsdb.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string_view>

#include "buffercleaner.h"
#include "console.h"
#include "stationrecord.h"
#include "useridcheck.h"
#include "wholefile.h"

namespace {

// What a status column accepts, and what a bad value becomes.
struct StatusRule {
  const StatusTokens& tokens;
  uint8_t default_value;
  std::string_view message_start;
  std::string_view message_end;
};

const StatusRule kOnLineRule = {kOnLineTokens, 0,
                                "ERROR in OnLine setting in record #: ",
                                ", status automatically set to offline."};
const StatusRule kPriorityRule = {kPriorityTokens, 0,
                                  "ERROR in Priority setting in record #: ",
                                  ", status automatically set to routine."};
const StatusRule kPrivacyRule = {kPrivacyTokens, 0,
                                 "ERROR in Privacy setting in record #: ",
                                 ", status automatically set to non-private."};
const StatusRule kPagingRule = {
    kPagingTokens, 1, "Error in PagingEnabled setting in record #: ",
    ", status automatically set to paging enabled."};

// What a bed field becomes when it does not start with a letter or digit.
struct BedRule {
  char default_bed;
  std::string_view message_start;
  std::string_view message_end;
};

const BedRule kBed1Rule = {
    '1', "ERROR in Bed1 assignment in record #: ", ", setting to default of 1"};
const BedRule kBed2Rule = {
    '2', "ERROR in Bed2 assignment in record #: ", ", setting to default of 2"};

// ASCII only: a byte above 0x7F is neither, whatever the locale says.
bool IsDigitOrLetter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// '8', the port + 1, and the position as two digits: unique per station.
std::string DefaultUserId(int index) {
  int port = index / kPortPositions;
  int position = index % kPortPositions;
  return "8" + std::to_string(port + 1) + std::to_string(position / 10) +
         std::to_string(position % 10);
}

// A short UserId is filled with '0' on the left: 7 becomes 0007. Only the
// first four characters count; an empty field takes the default.
void SetUserId(char* field, int index, StationRecord& record,
               std::ostream& console) {
  int length = static_cast<int>(strnlen(field, kUserIdSize));
  if (length > 0 && length < kUserIdSize) {
    int pad = kUserIdSize - length;
    std::memmove(field + pad, field, static_cast<size_t>(length));
    std::memset(field, '0', static_cast<size_t>(pad));
  }
  if (std::all_of(field, field + kUserIdSize, IsDigitOrLetter)) {
    std::memcpy(record.UserId, field, kUserIdSize);
  } else {
    std::string id = DefaultUserId(index);
    std::memcpy(record.UserId, id.data(), kUserIdSize);
    console << "ERROR in UserId of record #: " << index << ", UserId set to "
            << id << std::endl;
  }
  record.UserId[kUserIdSize] = '\0';
}

// A label is the field's first 16 bytes, NUL bytes included and NUL-filled
// when shorter; the blank token stands for 16 spaces. Never reported.
void SetLabel(const char* field, char (&label)[kLabelSize + 1]) {
  std::memcpy(label, field, kLabelSize);
  label[kLabelSize] = '\0';
  if (std::string_view(label) == kLabelBlankToken) {
    std::memset(label, ' ', kLabelSize);
  }
}

void SetBed(const char* field, char (&bed)[2], const BedRule& rule, int index,
            std::ostream& console) {
  if (IsDigitOrLetter(field[0])) {
    bed[0] = field[0];
  } else {
    bed[0] = rule.default_bed;
    console << rule.message_start << index << rule.message_end << std::endl;
  }
  bed[1] = '\0';
}

// Tokens match exactly: case counts and spaces are not trimmed.
uint8_t StatusValue(const char* field, const StatusRule& rule, int index,
                    std::ostream& console) {
  std::string_view text(field);
  for (int value = 0; value < rule.tokens.count; ++value) {
    if (text == rule.tokens.tokens[value]) return static_cast<uint8_t>(value);
  }
  console << rule.message_start << index << rule.message_end << std::endl;
  return rule.default_value;
}

// Each letter A to P, in either case, sets its bit; all else is passed over.
uint16_t LetterMaskOf(const char* field) {
  uint16_t mask = 0;
  for (const char* c = field; *c != '\0'; ++c) {
    if (*c >= 'A' && *c <= 'P') mask |= static_cast<uint16_t>(1u << (*c - 'A'));
    if (*c >= 'a' && *c <= 'p') mask |= static_cast<uint16_t>(1u << (*c - 'a'));
  }
  return mask;
}

// Fills bytes 0 to 3 and 5 to 53 of `record` from the next line; the rest
// keeps the values of the default record.
void ImportRecord(SheetStream& sheet, int index, StationRecord& record,
                  std::ostream& console) {
  char field[kFieldBufferSize];
  auto next = [&](char delimiter) {
    BufferCleaner(field);
    ReadField(sheet, field, delimiter);
    return field;
  };
  record.StationNumber = static_cast<uint16_t>(index);
  next(',');  // The port shown in the sheet: the line's place decides.
  record.Port = static_cast<uint8_t>(index / kPortPositions);
  next(',');  // Likewise the position.
  record.PortPosition = static_cast<uint8_t>(index % kPortPositions);
  SetUserId(next(','), index, record, console);
  SetLabel(next(','), record.Label1);
  SetLabel(next(','), record.Label2);
  SetBed(next(','), record.Bed1, kBed1Rule, index, console);
  SetBed(next(','), record.Bed2, kBed2Rule, index, console);
  record.OnLine = StatusValue(next(','), kOnLineRule, index, console);
  record.Priority = StatusValue(next(','), kPriorityRule, index, console);
  record.Privacy = StatusValue(next(','), kPrivacyRule, index, console);
  record.PagingEnabled = StatusValue(next(','), kPagingRule, index, console);
  record.LetterMask = LetterMaskOf(next('\n'));
}

}  // namespace

void ImportStations(std::istream& in, std::string& db, std::ostream& console) {
  StationRecord record;
  SheetStream sheet(in);
  for (int index = 0; index < kRecordCount; ++index) {
    ImportRecord(sheet, index, record, console);
    db.append(reinterpret_cast<const char*>(&record), sizeof record);
    console << '.';
  }
}

void WriteStationsDB() {
  std::istringstream sheet(UserIdCheck());

  FileReplacer db_file(kDatabaseFile);
  if (!db_file.CheckWritable()) FatalStop(CouldNotFindLines(kDatabaseFile));
  std::cout << "Wiping the pre-existing binary file." << std::endl << std::endl;
  if (!db_file.OpenTemporary()) FatalStop(CouldNotFindLines(kDatabaseFile));
  std::cout << "Writing records from STATIONS.csv file into STATIONS.DB file"
            << std::endl;

  std::string db;
  db.reserve(kRecordCount * kRecordSize);
  ImportStations(sheet, db, std::cout);
  if (!db_file.Commit(db)) FatalStop(CouldNotWriteLines(kDatabaseFile));
}
