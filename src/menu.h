// The menu: the banner, the three keys, and the loop that runs the export
// and the import until the user exits.

#ifndef STATIONEDIT_MENU_H_
#define STATIONEDIT_MENU_H_

#include <functional>
#include <ostream>

#include "terminal.h"

struct MenuActions {
  std::function<void()> read_stations_db;   // key R or r
  std::function<void()> write_stations_db;  // key W or w
};

// Shows the banner and menu, then reads keys: R and W run their action and
// show the menu again, E ends the loop, every other key is ignored without a
// trace. The end of the key input counts as E. Returns the exit status, 0.
int RunMenu(KeySource& keys, std::ostream& out, const MenuActions& actions);

#endif  // STATIONEDIT_MENU_H_
