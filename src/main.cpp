// stationedit: edit an installation's station table as a spreadsheet.

#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "process.h"
#include "terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments = StartProgram(argc, argv);
  // On a screen every progress mark shows at once; into a pipe or a file
  // the marks go out with the next line.
  if (OutputIsTerminal()) std::cout << std::unitbuf;
  return RunCommandLine(arguments);
}
