// How a conversion ends: done, or stopped with the lines that say why; and
// the stops that the conversions share, each the lines a person reads.

#ifndef STATIONEDIT_STATUS_H_
#define STATIONEDIT_STATUS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fileproblem.h"

class Status {
 public:
  static Status Done() { return Status({}); }
  // `lines` must not be empty.
  static Status Stop(std::vector<std::string> lines) {
    return Status(std::move(lines));
  }

  bool done() const { return lines_.empty(); }
  // A stop's lines, each to be written byte for byte (a line may hold NUL
  // bytes); none when done.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  explicit Status(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  std::vector<std::string> lines_;
};

inline constexpr std::string_view kVerifyLine =
    "Verify that file is in same directory with program.";
inline constexpr std::string_view kExitingLine =
    "Program exiting to allow user to correct.";

// A file that cannot be opened: three lines.
Status CouldNotFind(std::string_view file_name);

// The import's stop for a sheet it cannot find: the first two of those
// lines only, as the duplicate check that opens the sheet first says it.
Status SheetNotFound(std::string_view file_name);

// The line that names why a file that is there cannot be read (`writing`
// false) or replaced, in plain words, and what to do: "STATIONS.csv is a
// folder, not a file: move it away, then try again."
std::string CauseLine(std::string_view file_name, FileProblem problem,
                      bool writing);

// A file that cannot be opened for reading: the three lines of a missing
// file where it is missing; otherwise "could not read", the cause line and
// the line that says the program stops.
Status CannotOpen(std::string_view file_name, FileProblem problem);

// The same for a file that cannot be replaced: "could not write".
Status CannotReplace(std::string_view file_name, FileProblem problem);

// A file whose new content could not be written in full, for the reason
// `problem` (a full disk) where one is known.
Status CouldNotWrite(std::string_view file_name,
                     FileProblem problem = FileProblem::kOther);

// A file that could not be read in full: too short, or a read failed.
Status CouldNotRead(std::string_view file_name);

// A file that another run of the tool is still converting.
Status Busy(std::string_view file_name);

// A sheet file that is no sheet of stations, and why.
Status NotASheet(std::string_view file_name, std::string_view why);

#endif  // STATIONEDIT_STATUS_H_
