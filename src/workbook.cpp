// The cell text and names of STATIONS.xlsx.

#include "workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "text.h"
#include "utf8.h"

namespace {

// Turns station bytes into the XML text of cells and back, names cells, and makes readable dates
// of the values in date cells. AppendCellText and CellBytes are counterparts: what one escapes the
// other must undo, and both rely on EscapedAt to recognise an escape. For dates, IsDateFormat
// judges a format by its id and IsDateFormatCode by its code. DateOfNumber then converts a serial
// number through DaysOf and DateOf, while DateOfText reshapes a date already written as text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The character of an _xHHHH_ escape at the start of `text`, or -1.
long EscapedAt(std::string_view text) {
  // The length is tested first, so the fixed indexes below stay inside the text. "_x0041_" gives
  // 65.
  if (text.size() < 7 || text[0] != '_' || text[1] != 'x' || text[6] != '_') {
    return -1;
  }
  long value = 0;
  for (int i = 2; i < 6; ++i) {
    const int digit = HexValue(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

// `column` counts from 0 and `row` is printed as given. The letters have no zero digit, hence the
// n - 1 in both steps: column 25 is "Z", and column 26 (n = 27) gives 'A', then n = 1 gives
// another 'A', so "AA".
std::string CellName(int column, int row) {
  std::string name;
  for (int n = column + 1; n > 0; n = (n - 1) / 26) {
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return name + std::to_string(row);
}

void AppendCellText(std::string_view bytes, std::string& xml) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(bytes[i]);
    // XML cannot carry most control characters, and a parser would turn a bare carriage return
    // into a newline. An underscore is escaped only where it would read back as an escape:
    // "_x0041_" becomes "_x005F_x0041_".
    if ((u < 0x20 && u != '\t' && u != '\n') ||
        (u == '_' && EscapedAt(bytes.substr(i)) >= 0)) {
      xml += "_x00";
      xml += kHexDigits[u >> 4];
      xml += kHexDigits[u & 15];
      xml += '_';
    } else if (u == '<') {
      xml += "&lt;";
    } else if (u == '>') {
      xml += "&gt;";
    } else if (u == '&') {
      xml += "&amp;";
    } else if (u < 0x80) {
      xml += static_cast<char>(u);
    } else {
      // A byte from 0x80 up is the code point of the same number, in two UTF-8 bytes: 0xC9 becomes
      // 0xC3 0x89.
      xml += static_cast<char>(0xC0 | u >> 6);
      xml += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
}

bool HasOuterSpace(std::string_view bytes) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  return !bytes.empty() && (space(bytes.front()) || space(bytes.back()));
}

char32_t CellBytes(std::string_view text, std::string& bytes) {
  // Each character gives one byte: never more bytes than the text has.
  const size_t old = bytes.size();
  bytes.resize(old + text.size());
  const CellBytesRead read = CellBytes(text, bytes.data() + old, text.size());
  // Gives back the unused room: an escape such as "_x0041_" takes seven bytes of text and yields
  // one.
  bytes.resize(old + read.length);
  return read.lost;
}

// Writes at most `max_bytes` bytes but counts all of them in `length`, so a length above
// `max_bytes` tells the caller that the output was cut. A character past U+00FF becomes '?', and
// the first such one is kept in `lost`.
CellBytesRead CellBytes(std::string_view text, char* out, size_t max_bytes) {
  CellBytesRead read;
  const auto put = [&](char32_t c) {
    if (c > 0xFF) {
      if (read.lost == 0) read.lost = c;
      c = '?';
    }
    if (read.length < max_bytes) out[read.length] = static_cast<char>(c);
    ++read.length;
  };
  size_t i = 0;
  while (i < text.size()) {
    // A run of ASCII without '_' is as it stands.
    size_t end = i;
    while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80 &&
           text[end] != '_') {
      ++end;
    }
    if (end > i) {
      // The length may already be past the limit; without this test the subtraction below would
      // wrap around.
      if (read.length < max_bytes) {
        std::memcpy(out + read.length, text.data() + i,
                    std::min(end - i, max_bytes - read.length));
      }
      read.length += end - i;
      i = end;
      continue;
    }
    const unsigned char u = static_cast<unsigned char>(text[i]);
    if (u == '_') {
      const long escaped = EscapedAt(text.substr(i));
      if (escaped >= 0) {
        put(static_cast<char32_t>(escaped));
        i += 7;
        continue;
      }
    }
    if (u < 0x80) {
      put(u);
      ++i;
      continue;
    }
    // A UTF-8 character; bytes that are none stand for U+FFFD.
    const Utf8Character c = DecodeUtf8(text.substr(i));
    if (c.length == 0) {
      put(0xFFFD);
      // Moves on by a single byte, so reading picks up again at the next whole character; a
      // sequence cut short gives one '?' per byte.
      ++i;
      continue;
    }
    put(c.code);
    i += c.length;
  }
  return read;
}

namespace {

// Days from 1970-01-01 to the date, in the Gregorian calendar.
long long DaysOf(long long year, unsigned month, unsigned day) {
  // Years are counted from March, which puts the leap day at the end; January and February belong
  // to the year before.
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year =
      (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era is 400 years, or 146097 days. 1970-01-01 is day 135080 of era 4, and 584388 + 135080 -
  // 719468 is 0.
  return era * 146097 + static_cast<long long>(day_of_era) - 719468;
}

// The date `days` after 1970-01-01, as "2024-01-02".
std::string DateOf(long long days) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing by 365. The last day of an era, 146096, becomes 145999
  // and so year 399, where a plain division would give 400.
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 +
                                day_of_era / 36524 - day_of_era / 146096) /
                               365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * mp + 2) / 5 + 1;
  // `mp` is 0 for March and 11 for February; its last two months fall in the next calendar year,
  // added below.
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const long long year =
      static_cast<long long>(year_of_era) + era * 400 + (month <= 2);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(year),
                month, day);
  return text;
}

}  // namespace

bool IsDateFormatCode(std::string_view code) {
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      // Quoted text is skipped, as its letters are no date parts; an unclosed quote runs to the
      // end of the code.
      i = std::min(code.find('"', i + 1), code.size());
    } else if (c == '[') {
      i = std::min(code.find(']', i + 1), code.size());
    } else if (c == '\\' || c == '*' || c == '_') {
      // The character after one of these is a literal, a fill or a width, so "\d" does not make a
      // date.
      ++i;
    } else if (std::string_view("dmyhsDMYHS").find(c) !=
               std::string_view::npos) {
      return true;
    }
  }
  return false;
}

bool IsDateFormat(int id) {
  return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

std::string DateOfNumber(std::string_view value, bool date1904) {
  double serial = 0;
  const auto [end, error] =
      std::from_chars(value.data(), value.data() + value.size(), serial);
  // Written as a negated range so that NaN, which from_chars accepts, is refused too. The last day
  // let through is 9999-12-31 in either date system.
  if (error != std::errc() || end != value.data() + value.size() ||
      !(serial >= 0 && serial < (date1904 ? 2957004 : 2958466))) {
    return "";
  }
  // Rounds to whole seconds before splitting, so that a fraction a hair below midnight carries
  // into the next day.
  const long long seconds = std::llround(serial * 86400);
  const long long days = seconds / 86400;
  const int time = static_cast<int>(seconds % 86400);
  std::string text;
  if (days == 0 && time != 0) {
    // A time alone.
  } else if (date1904) {
    text = DateOf(DaysOf(1904, 1, 1) + days);
  } else if (days == 60) {
    // The 1900 system counts a 29 February 1900 that never was. Later serials are therefore one
    // too high and lose a day below: 61 is 1900-03-01.
    text = "1900-02-29";
  } else if (days > 0) {
    text = DateOf(DaysOf(1899, 12, 31) + days - (days > 60));
  }
  // Midnight is left off a date, but serial 0 in the 1900 system has no date and shows "00:00".
  if (time != 0 || text.empty()) {
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d", time / 3600,
                  time / 60 % 60);
    if (!text.empty()) text += ' ';
    text += clock;
    if (time % 60 != 0) {
      std::snprintf(clock, sizeof clock, ":%02d", time % 60);
      text += clock;
    }
  }
  return text;
}

std::string DateOfText(std::string_view value) {
  // Drops fractions of a second and the zone mark: "2024-01-02T08:30:00.000Z" ends as "2024-01-02
  // 08:30:00".
  std::string text(value.substr(0, value.find_first_of(".Z+")));
  const size_t time = text.find('T');
  if (time != std::string::npos) {
    if (text.substr(time + 1) == "00:00:00") {
      text.erase(time);
    } else {
      text[time] = ' ';
    }
  }
  // Where nothing is left, the value is returned as it came.
  return text.empty() ? std::string(value) : text;
}
