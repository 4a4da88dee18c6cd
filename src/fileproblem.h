// Why a file cannot be read, replaced or kept: the one word for it that
// every platform's file layer gives, and that the stops turn into a line a
// person reads.

#ifndef STATIONEDIT_FILEPROBLEM_H_
#define STATIONEDIT_FILEPROBLEM_H_

enum class FileProblem {
  kNone,
  kMissing,       // It is not there (to be read), or its folder is not.
  kFolder,        // A folder stands under its name.
  kNotAFile,      // A device, a pipe, a loop of symbolic links.
  kLink,          // A symbolic link where none is followed (the history).
  kReadOnly,      // The file, or the disk it is on, is read-only.
  kNoPermission,  // This user may not read it, or may not change it.
  kHeldOpen,      // Another program holds it open and does not share it.
  kFolderLocked,  // Its folder may not be written.
  kFolderHidden,  // Its folder may not be listed, so it cannot be locked.
  kBusy,          // Another run of the tool is replacing a file beside it.
  kDiskFull,      // No room is left on its disk (or in this user's quota).
  kNotAFolder,    // A file stands under the name of a folder.
  kExists,        // A new file's name is taken already.
  kOther,
};

#endif  // STATIONEDIT_FILEPROBLEM_H_
