// The cell text and names of STATIONS.xlsx.

#include "workbook.h"

#include <algorithm>
#include <cstring>

#include "text.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The character of an _xHHHH_ escape at the start of `text`, or -1.
long EscapedAt(std::string_view text) {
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
  bytes.resize(old + read.length);
  return read.lost;
}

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
    // A UTF-8 sequence; one that is broken stands for U+FFFD.
    const int extra = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : -1;
    char32_t c = extra == 3 ? u & 0x07 : extra == 2 ? u & 0x0F : u & 0x1F;
    bool whole = extra > 0;
    for (int k = 1; whole && k <= extra; ++k) {
      if (i + k >= text.size() ||
          (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        whole = false;
      } else {
        c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      }
    }
    // An overlong form hides a character behind another: broken too.
    const char32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (!whole || c < least) {
      put(0xFFFD);
      ++i;
      continue;
    }
    put(c);
    i += extra + 1;
  }
  return read;
}
