// `stationedit undo` and `stationedit restore N`: STATIONS.DB put back as a
// version of the history holds it.

#ifndef STATIONEDIT_RESTORE_H_
#define STATIONEDIT_RESTORE_H_

#include <ostream>

#include "status.h"

// Replaces STATIONS.DB by the database of version `number` of the history
// (0: the newest, which the last replace took away), safely and itself as
// a step of the history ("restore 3", "undo"): the STATIONS.DB it replaces
// is kept, so that undo after undo is a redo. Tells which version and, in
// diff's lines, what changes. Returns the stop when it cannot (another run
// busy, no such version, a damaged one); STATIONS.DB is then as it was.
Status RestoreVersion(std::ostream& out, int number);

#endif  // STATIONEDIT_RESTORE_H_
