// The fatal stop and its pause.

#include "console.h"

#include <cstdlib>
#include <iostream>

#include "text.h"
#include "utf8.h"

std::string ForTerminal(std::string_view text) {
  std::string shown;
  const auto escape = [&shown](unsigned char byte) {
    shown += "\\x";
    shown += kHexDigits[byte >> 4];
    shown += kHexDigits[byte & 15];
  };
  for (size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    // A whole UTF-8 character stays, but for the C1 controls U+0080 to
    // U+009F.
    const Utf8Character c = DecodeUtf8(text.substr(i));
    if (c.length > 1 && c.code > 0x9F) {
      shown.append(text.substr(i, c.length));
      i += c.length;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F) ||
        c.length > 1) {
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
