// New files of the store that appear only whole: written under a temporary
// name of their own beside their place, synced, then renamed, never over a
// file that is there; and a file kept under a second name, a hard link
// where the file system has them, else such a copy.

#ifndef STATIONEDIT_STORE_NEWFILE_H_
#define STATIONEDIT_STORE_NEWFILE_H_

#include <string>
#include <string_view>

#include "fileproblem.h"
#include "store/filesystem.h"

// Writes `data` as the new file `name`. kExists when the name is taken;
// on any failure nothing is left behind. The folder is not synced: whoever
// makes several files there syncs it once, after the last.
FileProblem WriteNewFile(FileSystem& files, const std::string& name,
                         std::string_view data);

// Writes `data`, then `more`, as the file `name`, over the one there: whole or
// not at all, but not synced, for a file whose loss costs nothing more than its
// use.
FileProblem WriteFileOver(FileSystem& files, const std::string& name,
                          std::string_view data, std::string_view more = {});

enum class KeepResult { kLinked, kCopied, kTaken, kFailed };

// Keeps the file `source` under the new name `kept`: a hard link where the
// file system allows one (nearly free: the old content stays where it is),
// otherwise a copy that appears only whole. kTaken when `kept` is there
// already; kFailed with `*why` when neither can be made, and nothing is
// left behind. As WriteNewFile(), the folder is not synced.
KeepResult KeepFile(FileSystem& files, const std::string& source,
                    const std::string& kept, FileProblem* why);

#endif  // STATIONEDIT_STORE_NEWFILE_H_
