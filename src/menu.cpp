// The menu loop.

#include "menu.h"

namespace {

void ShowMenu(std::ostream& out) {
  // The first line end also ends the row of progress marks that a
  // conversion leaves behind.
  out << "\n\n";
  out << "         Halvorine" << std::endl;
  out << "    Pellucor Station Database Edit Tool" << std::endl;
  out << "                Version 1.0, 6/28/04 " << std::endl << std::endl;
  out << "====================Menu Options====================" << std::endl;
  out << "   R = Read STATIONS.DB file to STATIONS.csv file" << std::endl;
  out << "   W = Write STATIONS.csv file to STATIONS.DB file" << std::endl;
  out << "   E = Exit from Menu" << std::endl << std::endl;
}

}  // namespace

int RunMenu(KeySource& keys, std::ostream& out, const MenuActions& actions) {
  for (;;) {
    ShowMenu(out);
    for (bool shown_again = false; !shown_again;) {
      switch (keys.ReadKey()) {
        case 'R':
        case 'r':
          actions.read_stations_db();
          shown_again = true;
          break;
        case 'W':
        case 'w':
          actions.write_stations_db();
          shown_again = true;
          break;
        case 'E':
        case 'e':
        case kEndOfInput:
          out << "Exiting Program" << std::endl;
          return 0;
        default:
          break;  // Any other key is ignored.
      }
    }
  }
}
