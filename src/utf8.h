// UTF-8 as the standard defines it, read one way everywhere: a character is
// the shortest sequence of its code point, never a surrogate (U+D800 to
// U+DFFF), never past U+10FFFF. Anything else is bytes that are no UTF-8.

#ifndef STATIONEDIT_UTF8_H_
#define STATIONEDIT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

// The character at the start of `text` and how many bytes it takes; a
// length of 0 where `text` does not start with a whole UTF-8 character (a
// stray continuation byte, a sequence cut short, an overlong form, a
// surrogate, a code point past U+10FFFF). An ASCII byte is a character of
// length 1.
struct Utf8Character {
  char32_t code = 0;
  size_t length = 0;
};
Utf8Character DecodeUtf8(std::string_view text);

// Whether every byte of `text` belongs to a whole UTF-8 character.
bool IsUtf8(std::string_view text);

// "U+00C9": how messages name a character.
std::string CodePointName(char32_t code);

// The byte that stands for `code` in the station table's single-byte
// character set, ISO-8859-1 (each of U+0000 to U+00FF is the byte of its
// number, as the workbook writes them), or -1 where the set has none.
inline int TableByteOf(char32_t code) {
  return code <= 0xFF ? static_cast<int>(code) : -1;
}

#endif  // STATIONEDIT_UTF8_H_
