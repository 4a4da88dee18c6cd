// Small facts of text that messages, file names and formats share.

#ifndef STATIONEDIT_TEXT_H_
#define STATIONEDIT_TEXT_H_

#include <algorithm>
#include <string_view>

// The digits of a byte in hexadecimal, as messages and escapes show it.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Whether two texts are the same but for the case of ASCII letters: how
// Windows compares file names, and how a header is recognised.
inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&lower](char x, char y) { return lower(x) == lower(y); });
}

#endif  // STATIONEDIT_TEXT_H_
