// The names of the tool's own temporary files: hidden, beside the file they
// will replace, and carrying a check that no person types by chance, so
// that a file is only ever taken for one of the tool's own (and removed as
// a killed run's leftover) when its name proves it.

#ifndef STATIONEDIT_TEMPORARYNAME_H_
#define STATIONEDIT_TEMPORARYNAME_H_

#include <cstdint>
#include <string>
#include <string_view>

// ".NAME.stationedit-" then six letters and digits drawn from `random`,
// "-" and eight hex digits that check them against NAME:
// ".STATIONS.DB.stationedit-Ab3xYz-1f0c9e42". `file_name` is the replaced
// file's name without its folder.
std::string TemporaryName(std::string_view file_name, uint64_t random);

// Whether `name` (without a folder) is a temporary name of `file_name`
// whose check holds.
bool IsTemporaryName(std::string_view name, std::string_view file_name);

#endif  // STATIONEDIT_TEMPORARYNAME_H_
