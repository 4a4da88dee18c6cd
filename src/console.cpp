// The fatal stop and its pause.

#include "console.h"

#include <cstdlib>
#include <iostream>

#include "text.h"

std::string ForTerminal(std::string_view text) {
  std::string shown;
  const auto escape = [&shown](unsigned char byte) {
    shown += "\\x";
    shown += kHexDigits[byte >> 4];
    shown += kHexDigits[byte & 15];
  };
  const auto at = [text](size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  for (size_t i = 0; i < text.size();) {
    const unsigned char byte = at(i);
    // A whole UTF-8 sequence stays, but for the C1 controls U+0080 to
    // U+009F (C2 80 to C2 9F).
    const size_t length = byte >= 0xF0 && byte <= 0xF4   ? 4
                          : byte >= 0xE0 && byte <= 0xEF ? 3
                          : byte >= 0xC2 && byte <= 0xDF ? 2
                                                         : 1;
    bool whole = length > 1;
    for (size_t k = 1; k < length; ++k)
      whole = whole && (at(i + k) & 0xC0) == 0x80;
    if (whole && !(byte == 0xC2 && at(i + 1) <= 0x9F)) {
      shown.append(text.substr(i, length));
      i += length;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F) ||
        (whole && byte == 0xC2)) {
      escape(byte);
    } else {
      shown += static_cast<char>(byte);
    }
    ++i;
  }
  return shown;
}

void WriteStop(const Status& stop, std::ostream& out, bool on_terminal) {
  for (const std::string& line : stop.lines()) {
    const std::string shown = on_terminal ? ForTerminal(line) : line;
    out.write(shown.data(), static_cast<std::streamsize>(shown.size()));
    out << std::endl;
  }
}

void Pause(KeySource& keys, std::ostream& out) {
  // A key typed ahead (a bounced or repeated R) would close the window
  // before the lines above could be read. Let go before the prompt shows,
  // so that no key pressed after it is lost.
  out << std::flush;
  keys.DiscardTypedAhead();
  out << "Press any key to continue . . . " << std::flush;
  keys.ReadKey();
  out << std::endl;
}

void FatalStop(const Status& stop, std::ostream& out, KeySource& keys,
               bool on_terminal) {
  WriteStop(stop, out, on_terminal);
  Pause(keys, out);
  // exit() runs the atexit handler that restores the terminal.
  std::exit(1);
}

void FatalStop(const Status& stop) {
  FatalStop(stop, std::cout, ConsoleKeys(), OutputIsTerminal());
}
