// The import's field rules.

#include "fieldrules.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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

// What a bed column accepts is one digit or letter; a bad bed becomes the
// number of its column.
struct BedRule {
  char default_bed;
  DefaultedField field;
};

const BedRule kBed1Rule = {'1', DefaultedField::kBed1};
const BedRule kBed2Rule = {'2', DefaultedField::kBed2};

const FieldMessage kMessages[] = {
    {"ERROR in UserId of record #: ", ", UserId set to "},
    {"ERROR in Bed1 assignment in record #: ", ", setting to default of 1"},
    {"ERROR in Bed2 assignment in record #: ", ", setting to default of 2"},
    {"ERROR in OnLine setting in record #: ",
     ", status automatically set to offline."},
    {"ERROR in Priority setting in record #: ",
     ", status automatically set to routine."},
    {"ERROR in Privacy setting in record #: ",
     ", status automatically set to non-private."},
    {"Error in PagingEnabled setting in record #: ",
     ", status automatically set to paging enabled."},
};

static_assert(std::size(kMessages) == kDefaultedFieldCount);

// '8', the port + 1, and the position as two digits: unique per station.
void SetDefaultUserId(int index, char (&user_id)[kUserIdSize + 1]) {
  user_id[0] = '8';
  user_id[1] = static_cast<char>('1' + PortOf(index));
  user_id[2] = static_cast<char>('0' + PositionOf(index) / 10);
  user_id[3] = static_cast<char>('0' + PositionOf(index) % 10);
}

// A short UserId is filled with '0' on the left: 7 becomes 0007. Only the
// first four characters before a NUL count; an empty field takes the
// default.
// `as_typed` stays true where W stores the field as typed.
void SetUserId(const SheetField& field, int index, StationRecord& record,
               ImportReport& report, bool& as_typed) {
  // The first four characters before a NUL: a loop, as short as they are.
  size_t size = 0;
  while (size < kUserIdSize && size < field.text.size() &&
         field.text[size] != '\0') {
    ++size;
  }
  as_typed = as_typed && size == field.text.size();
  const std::string_view typed = field.text.substr(0, size);
  char id[kUserIdSize] = {};
  if (!typed.empty()) {
    const size_t pad = kUserIdSize - typed.size();
    std::memset(id, '0', pad);
    std::memcpy(id + pad, typed.data(), typed.size());
  }
  if (std::all_of(id, id + kUserIdSize, IsDigitOrLetter)) {
    std::memcpy(record.UserId, id, kUserIdSize);
  } else {
    SetDefaultUserId(index, record.UserId);
    report.Defaulted(index, DefaultedField::kUserId, field.text,
                     std::string_view(record.UserId, kUserIdSize));
  }
  record.UserId[kUserIdSize] = '\0';
}

// A label is the field's first 16 bytes, NUL bytes included and NUL-filled
// when shorter; the blank token stands for 16 spaces. Never reported.
void SetLabel(const SheetField& field, char (&label)[kLabelSize + 1],
              bool& as_typed) {
  as_typed = as_typed && field.text.size() <= size_t{kLabelSize};
  const size_t size = std::min<size_t>(field.text.size(), kLabelSize);
  // An empty field may have no data at all.
  if (size > 0) std::memcpy(label, field.text.data(), size);
  std::memset(label + size, 0, kLabelSize + 1 - size);
  // The token is 16 characters: only a label of all 16 can be it.
  static_assert(kLabelBlankToken.size() == kLabelSize);
  if (label[0] == kLabelBlankToken[0] &&
      std::memcmp(label, kLabelBlankToken.data(), kLabelSize) == 0) {
    std::memset(label, ' ', kLabelSize);
  }
}

void SetBed(const SheetField& field, char (&bed)[2], const BedRule& rule,
            int index, ImportReport& report, bool& as_typed) {
  const char typed = field.text.empty() ? '\0' : field.text[0];
  as_typed = as_typed && field.text.size() == 1;
  if (IsDigitOrLetter(typed)) {
    bed[0] = typed;
  } else {
    bed[0] = rule.default_bed;
    report.Defaulted(index, rule.field, field.text, std::string_view(bed, 1));
  }
  bed[1] = '\0';
}

// Tokens match exactly: case counts and spaces are not trimmed. A token
// followed by a NUL byte is the token: W reads up to the NUL.
uint8_t StatusValue(const SheetField& field, const StatusRule& rule, int index,
                    ImportReport& report, bool& as_typed) {
  for (int value = 0; value < rule.tokens.count; ++value) {
    if (field.text == rule.tokens.tokens[value]) {
      return static_cast<uint8_t>(value);
    }
  }
  as_typed = false;
  for (int value = 0; value < rule.tokens.count; ++value) {
    if (MatchesUpToNul(field.text, rule.tokens.tokens[value])) {
      return static_cast<uint8_t>(value);
    }
  }
  report.Defaulted(index, rule.field, field.text,
                   rule.tokens.tokens[rule.default_value]);
  return rule.default_value;
}

// Each letter A to P, in either case, sets its bit; all else is passed
// over, and nothing after a NUL byte is read.
uint16_t LetterMaskOf(const SheetField& field, bool& as_typed) {
  uint16_t mask = 0;
  for (char c : field.text) {
    const uint16_t bit = LetterBit(c);
    if (bit == 0) {
      as_typed = false;
      if (c == '\0') break;
    }
    mask |= bit;
  }
  return mask;
}

}  // namespace

const FieldMessage& MessageOf(DefaultedField field) {
  return kMessages[static_cast<int>(field)];
}

StationRecord ImportRecord(const SheetLine& line, int index,
                           ImportReport& report, bool* as_typed) {
  // Columns 1 and 2, the port and position shown in the sheet, are passed
  // over: the line's place decides.
  const SheetField* f = line.fields;
  StationRecord record;
  bool typed = true;
  record.StationNumber = static_cast<uint16_t>(index);
  record.Port = static_cast<uint8_t>(PortOf(index));
  record.PortPosition = static_cast<uint8_t>(PositionOf(index));
  SetUserId(f[kUserIdColumn], index, record, report, typed);
  SetLabel(f[kLabel1Column], record.Label1, typed);
  SetLabel(f[kLabel2Column], record.Label2, typed);
  SetBed(f[kBed1Column], record.Bed1, kBed1Rule, index, report, typed);
  SetBed(f[kBed2Column], record.Bed2, kBed2Rule, index, report, typed);
  record.OnLine =
      StatusValue(f[kOnLineColumn], kOnLineRule, index, report, typed);
  record.Priority =
      StatusValue(f[kPriorityColumn], kPriorityRule, index, report, typed);
  record.Privacy =
      StatusValue(f[kPrivacyColumn], kPrivacyRule, index, report, typed);
  record.PagingEnabled =
      StatusValue(f[kPagingColumn], kPagingRule, index, report, typed);
  record.LetterMask = LetterMaskOf(f[kLetterColumn], typed);
  if (as_typed != nullptr) *as_typed = typed;
  return record;
}
