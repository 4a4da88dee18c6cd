// The fatal stop and its pause.

#include "console.h"

#include <cstdlib>
#include <iostream>

void Pause(KeySource& keys, std::ostream& out) {
  out << "Press any key to continue . . . " << std::flush;
  keys.ReadKey();
  out << std::endl;
}

void FatalStop(const std::vector<std::string>& lines, std::ostream& out,
               KeySource& keys) {
  for (const std::string& line : lines) {
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out << std::endl;
  }
  Pause(keys, out);
  // exit() runs the atexit handler that restores the terminal.
  std::exit(1);
}

void FatalStop(const std::vector<std::string>& lines) {
  FatalStop(lines, std::cout, ConsoleKeys());
}

std::vector<std::string> CouldNotFindLines(std::string_view file_name) {
  return {"ERROR could not find " + std::string(file_name) + " file!",
          std::string(kVerifyLine), std::string(kExitingLine)};
}

std::vector<std::string> CouldNotWriteLines(std::string_view file_name) {
  return {"ERROR could not write " + std::string(file_name) + " file!",
          std::string(kVerifyLine), std::string(kExitingLine)};
}

std::vector<std::string> CouldNotReadLines(std::string_view file_name) {
  return {"ERROR could not read " + std::string(file_name) + " file!",
          std::string(kVerifyLine), std::string(kExitingLine)};
}

std::vector<std::string> BusyLines(std::string_view file_name) {
  return {"ERROR could not write " + std::string(file_name) +
              " file: another stationedit is busy in its folder!",
          "Wait until the other run has finished, then try again.",
          std::string(kExitingLine)};
}
