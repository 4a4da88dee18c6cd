// `stationedit import --confirm SHEET`, what the double-click import runs:
// everything a person needs to decide, once, then the question, and the
// import only on Y.

#ifndef STATIONEDIT_CONFIRMIMPORT_H_
#define STATIONEDIT_CONFIRMIMPORT_H_

#include <istream>
#include <ostream>
#include <string>

// Shows, before anything is written, the part of the sheet file read where
// it holds several, what check warns of (at most kToldWarnings warnings),
// what W would change (the first stations and the count, as diff), and one
// line per kind of finding with its count; then asks "Import these changes
// into STATIONS.DB? [Y/N] " and reads the answer, a line, from `answers`.
// On Y it imports, as the import command does but for the warnings, which
// it does not tell again, and only where neither the sheet nor STATIONS.DB
// changed meanwhile. Returns 0 when it imported; 1 when it did not (another
// answer, nothing to import, a stop), each said; 2 when W refuses the sheet,
// whose errors it lists as check does, at most kToldWarnings of them.
// `as_is` imports the sheet as it stands, merged with nothing.
int ConfirmImportCommand(std::ostream& out, std::istream& answers,
                         const std::string& sheet_file, bool as_is);

#endif  // STATIONEDIT_CONFIRMIMPORT_H_
