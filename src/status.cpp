// The stops that the conversions share.

#include "status.h"

namespace {

// Builds the first line of nearly every stop here: "find" and "STATIONS.csv" give "ERROR could not
// find STATIONS.csv file!". The views are copied into strings first because + does not join a
// literal to a string_view.
std::string ErrorLine(std::string_view what, std::string_view file_name) {
  return "ERROR could not " + std::string(what) + " " + std::string(file_name) +
         " file!";
}

}  // namespace

Status CouldNotFind(std::string_view file_name) {
  return Status::Stop({ErrorLine("find", file_name), std::string(kVerifyLine),
                       std::string(kExitingLine)});
}

Status SheetNotFound(std::string_view file_name) {
  return Status::Stop({ErrorLine("find", file_name), std::string(kVerifyLine)});
}

// Each case returns a whole sentence. The switch has no default, so a compiler that warns about
// unhandled enumerators can point at a newly added FileProblem.
std::string CauseLine(std::string_view file_name, FileProblem problem,
                      bool writing) {
  const std::string name(file_name);
  switch (problem) {
    case FileProblem::kFolder:
      return name + " is a folder, not a file: move it away, then try again.";
    case FileProblem::kNotAFile:
      return name +
             " is not a plain file (a device, a pipe or a loop of links): "
             "move it away, then try again.";
    case FileProblem::kReadOnly:
      return name + " is read-only: allow changes to it, then try again.";
    // The only case that looks at `writing`: true gives "You may not change STATIONS.csv: ...",
    // false gives "You may not read STATIONS.csv: ...".
    case FileProblem::kNoPermission:
      return std::string("You may not ") + (writing ? "change " : "read ") +
             name + ": ask for the right to, then try again.";
    case FileProblem::kHeldOpen:
      return name +
             " is open in another program: close it there, then try again.";
    case FileProblem::kFolderLocked:
      return "The folder of " + name +
             " may not be written: ask for the right to, then try again.";
    case FileProblem::kFolderHidden:
      return "The folder of " + name +
             " may not be read, so two runs there could not be kept apart: "
             "ask for the right to read it, then try again.";
    // CannotReplace() hands kBusy to Busy() before it gets here, so this line serves the other
    // callers. Busy() holds the same sentence as its own literal; keep the two alike.
    case FileProblem::kBusy:
      return "Wait until the other run has finished, then try again.";
    case FileProblem::kDiskFull:
      return "The disk of " + name +
             " is full: make room on it, then try again.";
    case FileProblem::kNotAFolder:
      return name + " is a file, not a folder: move it away, then try again.";
    case FileProblem::kLink:
      return name +
             " is a symbolic link, which stationedit never follows: put a "
             "folder of its own in its place, then try again.";
    // These have no advice of their own and fall out of the switch to kVerifyLine. CannotOpen()
    // and CannotReplace() turn kMissing aside earlier, but CouldNotWrite() passes it on to here.
    case FileProblem::kNone:
    case FileProblem::kMissing:
    case FileProblem::kExists:
    case FileProblem::kOther:
      break;
  }
  return std::string(kVerifyLine);
}

Status CannotOpen(std::string_view file_name, FileProblem problem) {
  if (problem == FileProblem::kMissing) return CouldNotFind(file_name);
  return Status::Stop({ErrorLine("read", file_name),
                       CauseLine(file_name, problem, false),
                       std::string(kExitingLine)});
}

Status CannotReplace(std::string_view file_name, FileProblem problem) {
  if (problem == FileProblem::kMissing) return CouldNotFind(file_name);
  // Tested before the general stop, because Busy() says in its first line that another run holds
  // the folder, which ErrorLine() cannot.
  if (problem == FileProblem::kBusy) return Busy(file_name);
  return Status::Stop({ErrorLine("write", file_name),
                       CauseLine(file_name, problem, true),
                       std::string(kExitingLine)});
}

// Unlike CannotReplace(), sends no problem elsewhere, so the first line always says "write". With
// the default kOther the second line is kVerifyLine.
Status CouldNotWrite(std::string_view file_name, FileProblem problem) {
  return Status::Stop({ErrorLine("write", file_name),
                       CauseLine(file_name, problem, true),
                       std::string(kExitingLine)});
}

Status CouldNotRead(std::string_view file_name) {
  return Status::Stop({ErrorLine("read", file_name), std::string(kVerifyLine),
                       std::string(kExitingLine)});
}

Status Busy(std::string_view file_name) {
  // Not made by ErrorLine(), whose text ends at "file!", while this sentence goes on after "file".
  return Status::Stop({"ERROR could not write " + std::string(file_name) +
                           " file: another stationedit is busy in its folder!",
                       "Wait until the other run has finished, then try again.",
                       std::string(kExitingLine)});
}

// `why` lands in the middle of a sentence and the full stop is added here, so pass a clause
// without one: "it is empty" ends as "...as W reads it: it is empty."
Status NotASheet(std::string_view file_name, std::string_view why) {
  return Status::Stop(
      {ErrorLine("read", file_name),
       std::string(file_name) +
           " is no sheet of stations as W reads it: " + std::string(why) + ".",
       std::string(kExitingLine)});
}
