// The fatal stop and its pause.

#include "console.h"

#include <cstdlib>
#include <iostream>

std::string ForTerminal(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  const auto escape = [&shown](unsigned char byte) {
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 15];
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

namespace {

std::string ErrorLine(std::string_view what, std::string_view file_name) {
  return "ERROR could not " + std::string(what) + " " + std::string(file_name) +
         " file!";
}

}  // namespace

Status CouldNotFind(std::string_view file_name) {
  return Status::Stop({ErrorLine("find", file_name), std::string(kVerifyLine),
                       std::string(kExitingLine)});
}

Status SheetNotFoundForCheck(std::string_view file_name) {
  return Status::Stop({ErrorLine("find", file_name), std::string(kVerifyLine)});
}

std::string CauseLine(std::string_view file_name, FileProblem problem,
                      bool writing) {
  const std::string name(file_name);
  switch (problem) {
    case FileProblem::kFolder:
      return name + " is a folder, not a file: move it away, then try again.";
    case FileProblem::kNotAFile:
      return name +
             " is not a plain file (a device, a pipe or a loop of links): "
             "move it away, then try again.";
    case FileProblem::kReadOnly:
      return name + " is read-only: allow changes to it, then try again.";
    case FileProblem::kNoPermission:
      return std::string("You may not ") + (writing ? "change " : "read ") +
             name + ": ask for the right to, then try again.";
    case FileProblem::kHeldOpen:
      return name +
             " is open in another program: close it there, then try again.";
    case FileProblem::kFolderLocked:
      return "The folder of " + name +
             " may not be written: ask for the right to, then try again.";
    case FileProblem::kFolderHidden:
      return "The folder of " + name +
             " may not be read, so two runs there could not be kept apart: "
             "ask for the right to read it, then try again.";
    case FileProblem::kBusy:
      return "Wait until the other run has finished, then try again.";
    case FileProblem::kDiskFull:
      return "The disk of " + name + " is full: make room on it, then try again.";
    case FileProblem::kNotAFolder:
      return name + " is a file, not a folder: move it away, then try again.";
    case FileProblem::kNone:
    case FileProblem::kMissing:
    case FileProblem::kOther:
      break;
  }
  return std::string(kVerifyLine);
}

Status CannotRead(std::string_view file_name, FileProblem problem) {
  if (problem == FileProblem::kMissing) return CouldNotFind(file_name);
  return Status::Stop({ErrorLine("read", file_name),
                       CauseLine(file_name, problem, false),
                       std::string(kExitingLine)});
}

Status CannotReplace(std::string_view file_name, FileProblem problem) {
  if (problem == FileProblem::kMissing) return CouldNotFind(file_name);
  if (problem == FileProblem::kBusy) return Busy(file_name);
  return Status::Stop({ErrorLine("write", file_name),
                       CauseLine(file_name, problem, true),
                       std::string(kExitingLine)});
}

Status CouldNotWrite(std::string_view file_name) {
  return Status::Stop({ErrorLine("write", file_name), std::string(kVerifyLine),
                       std::string(kExitingLine)});
}

Status CouldNotRead(std::string_view file_name) {
  return Status::Stop({ErrorLine("read", file_name), std::string(kVerifyLine),
                       std::string(kExitingLine)});
}

Status Busy(std::string_view file_name) {
  return Status::Stop({"ERROR could not write " + std::string(file_name) +
                           " file: another stationedit is busy in its folder!",
                       "Wait until the other run has finished, then try again.",
                       std::string(kExitingLine)});
}

Status NotASheet(std::string_view file_name, std::string_view why) {
  return Status::Stop({ErrorLine("read", file_name),
                       std::string(file_name) +
                           " is no sheet of stations as W reads it: " +
                           std::string(why) + ".",
                       std::string(kExitingLine)});
}
