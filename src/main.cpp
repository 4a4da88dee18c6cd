// stationedit: edit an installation's station table as a spreadsheet.

#include <unistd.h>

#include <iostream>

#include "menu.h"
#include "readstationsdb.h"
#include "terminal.h"
#include "writestationsdb.h"

int main() {
  std::ios::sync_with_stdio(false);
  // On a screen every progress mark shows at once; into a pipe or a file
  // the marks go out with the next line.
  if (isatty(STDOUT_FILENO)) std::cout << std::unitbuf;
  return RunMenu(ConsoleKeys(), std::cout, {ReadStationsDB, WriteStationsDB});
}
