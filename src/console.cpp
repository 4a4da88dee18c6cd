// The fatal stop and its pause.

#include "console.h"

#include <cstdlib>
#include <iostream>

void WriteStop(const Status& stop, std::ostream& out) {
  for (const std::string& line : stop.lines()) {
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out << std::endl;
  }
}

void Pause(KeySource& keys, std::ostream& out) {
  out << "Press any key to continue . . . " << std::flush;
  keys.ReadKey();
  out << std::endl;
}

void FatalStop(const Status& stop, std::ostream& out, KeySource& keys) {
  WriteStop(stop, out);
  Pause(keys, out);
  // exit() runs the atexit handler that restores the terminal.
  std::exit(1);
}

void FatalStop(const Status& stop) {
  FatalStop(stop, std::cout, ConsoleKeys());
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
