// The import: every line of STATIONS.csv becomes one record of STATIONS.DB,
// each bad field replaced by its default and reported.

#include "writestationsdb.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "console.h"
#include "files.h"
#include "useridcheck.h"

namespace {

// What a status column accepts, and what a bad value becomes.
struct StatusRule {
  const StatusTokens& tokens;
  uint8_t default_value;
  DefaultedField field;
};

const StatusRule kOnLineRule = {kOnLineTokens, 0, DefaultedField::kOnLine};
const StatusRule kPriorityRule = {kPriorityTokens, 0,
                                  DefaultedField::kPriority};
const StatusRule kPrivacyRule = {kPrivacyTokens, 0, DefaultedField::kPrivacy};
const StatusRule kPagingRule = {kPagingTokens, 1,
                                DefaultedField::kPagingEnabled};

// The console message of each defaulted field: its first literal, the record
// index, its second literal (for UserId then the default itself).
struct Message {
  std::string_view name, start, end;
};

const Message kMessages[] = {
    {"UserId", "ERROR in UserId of record #: ", ", UserId set to "},
    {"Bed1",
     "ERROR in Bed1 assignment in record #: ", ", setting to default of 1"},
    {"Bed2",
     "ERROR in Bed2 assignment in record #: ", ", setting to default of 2"},
    {"OnLine", "ERROR in OnLine setting in record #: ",
     ", status automatically set to offline."},
    {"Priority", "ERROR in Priority setting in record #: ",
     ", status automatically set to routine."},
    {"Privacy", "ERROR in Privacy setting in record #: ",
     ", status automatically set to non-private."},
    {"PagingEnabled", "Error in PagingEnabled setting in record #: ",
     ", status automatically set to paging enabled."},
};

const Message& MessageOf(DefaultedField field) {
  return kMessages[static_cast<int>(field)];
}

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
void SetUserId(const SheetField& field, int index, StationRecord& record,
               ImportReport& report) {
  char id[kUserIdSize];
  std::memcpy(id, field.text, kUserIdSize);
  int length = static_cast<int>(strnlen(id, kUserIdSize));
  if (length > 0 && length < kUserIdSize) {
    int pad = kUserIdSize - length;
    std::memmove(id + pad, id, static_cast<size_t>(length));
    std::memset(id, '0', static_cast<size_t>(pad));
  }
  if (std::all_of(id, id + kUserIdSize, IsDigitOrLetter)) {
    std::memcpy(record.UserId, id, kUserIdSize);
  } else {
    std::string fallback = DefaultUserId(index);
    std::memcpy(record.UserId, fallback.data(), kUserIdSize);
    report.Defaulted(index, DefaultedField::kUserId, TextOf(field), fallback);
  }
  record.UserId[kUserIdSize] = '\0';
}

// A label is the field's first 16 bytes, NUL bytes included and NUL-filled
// when shorter; the blank token stands for 16 spaces. Never reported.
void SetLabel(const SheetField& field, char (&label)[kLabelSize + 1]) {
  std::memcpy(label, field.text, kLabelSize);
  label[kLabelSize] = '\0';
  if (std::string_view(label) == kLabelBlankToken) {
    std::memset(label, ' ', kLabelSize);
  }
}

void SetBed(const SheetField& field, char (&bed)[2], char default_bed,
            DefaultedField name, int index, ImportReport& report) {
  if (IsDigitOrLetter(field.text[0])) {
    bed[0] = field.text[0];
  } else {
    bed[0] = default_bed;
    report.Defaulted(index, name, TextOf(field), std::string(1, default_bed));
  }
  bed[1] = '\0';
}

// Tokens match exactly: case counts and spaces are not trimmed.
uint8_t StatusValue(const SheetField& field, const StatusRule& rule, int index,
                    ImportReport& report) {
  std::string_view text(field.text);
  for (int value = 0; value < rule.tokens.count; ++value) {
    if (text == rule.tokens.tokens[value]) return static_cast<uint8_t>(value);
  }
  report.Defaulted(index, rule.field, TextOf(field),
                   rule.tokens.tokens[rule.default_value]);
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

}  // namespace

std::string_view FieldName(DefaultedField field) {
  return MessageOf(field).name;
}

void ConsoleImportReport::Defaulted(int index, DefaultedField field,
                                    std::string_view /*typed*/,
                                    std::string_view replacement) {
  const Message& message = MessageOf(field);
  console_ << message.start << index << message.end;
  if (field == DefaultedField::kUserId) console_ << replacement;
  console_ << std::endl;
}

void ConsoleImportReport::RecordDone(int) { console_ << '.'; }

StationRecord ImportRecord(const SheetLine& line, int index,
                           ImportReport& report) {
  // Columns 1 and 2, the port and position shown in the sheet, are passed
  // over: the line's place decides.
  const SheetField* f = line.fields;
  StationRecord record;
  record.StationNumber = static_cast<uint16_t>(index);
  record.Port = static_cast<uint8_t>(index / kPortPositions);
  record.PortPosition = static_cast<uint8_t>(index % kPortPositions);
  SetUserId(f[kUserIdColumn], index, record, report);
  SetLabel(f[kLabel1Column], record.Label1);
  SetLabel(f[kLabel2Column], record.Label2);
  SetBed(f[kBed1Column], record.Bed1, '1', DefaultedField::kBed1, index,
         report);
  SetBed(f[kBed2Column], record.Bed2, '2', DefaultedField::kBed2, index,
         report);
  record.OnLine = StatusValue(f[kOnLineColumn], kOnLineRule, index, report);
  record.Priority =
      StatusValue(f[kPriorityColumn], kPriorityRule, index, report);
  record.Privacy = StatusValue(f[kPrivacyColumn], kPrivacyRule, index, report);
  record.PagingEnabled =
      StatusValue(f[kPagingColumn], kPagingRule, index, report);
  record.LetterMask = LetterMaskOf(f[kLetterColumn].text);
  return record;
}

void ImportStations(const SheetFields& sheet, std::string& db,
                    ImportReport& report) {
  for (int index = 0; index < kRecordCount; ++index) {
    const StationRecord record =
        ImportRecord(sheet.lines[index], index, report);
    db.append(reinterpret_cast<const char*>(&record), sizeof record);
    report.RecordDone(index);
  }
}

void ImportStations(std::istream& in, std::string& db, std::ostream& console) {
  ConsoleImportReport report(console);
  ImportStations(ReadSheet(in), db, report);
}

std::vector<std::string> ImportFiles(std::ostream& console) {
  FileReplacer db_file(kDatabaseFile);
  if (!db_file.Lock()) return BusyLines(kDatabaseFile);
  std::unique_ptr<std::istream> in = OpenInput(kSheetFile);
  if (in == nullptr) {
    return {CouldNotFindLines(kSheetFile)[0], std::string(kVerifyLine)};
  }
  // The one read of the sheet: the check and the conversion both use it.
  const SheetFields sheet = ReadSheet(*in);
  in.reset();
  std::vector<std::string> duplicate = UserIdCheck(sheet);
  if (!duplicate.empty()) return duplicate;

  if (!db_file.Prepare()) return CouldNotFindLines(kDatabaseFile);
  console << "Wiping the pre-existing binary file." << std::endl << std::endl;
  console << "Writing records from STATIONS.csv file into STATIONS.DB file"
          << std::endl;
  std::string db;
  db.reserve(kRecordCount * kRecordSize);
  ConsoleImportReport report(console);
  ImportStations(sheet, db, report);
  if (!db_file.Commit(db)) return CouldNotWriteLines(kDatabaseFile);
  return {};
}

void WriteStationsDB() {
  std::vector<std::string> stop = ImportFiles(std::cout);
  if (!stop.empty()) FatalStop(stop);
}
