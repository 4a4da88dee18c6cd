// The files of a conversion: an input read in pieces, so that memory stays
// small whatever its size, and an output replaced in one piece, so that a
// station table is never left empty or half-written: the new content goes
// to a temporary file of this run's own beside the old one and is renamed
// over it only once all of it is safely on disk. One implementation per
// platform.

#ifndef STATIONEDIT_FILES_H_
#define STATIONEDIT_FILES_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bytesource.h"

// Why a file cannot be read or replaced.
enum class FileProblem {
  kNone,
  kMissing,       // It is not there (to be read), or its folder is not.
  kFolder,        // A folder stands under its name.
  kNotAFile,      // A device, a pipe, a loop of symbolic links.
  kReadOnly,      // The file, or the disk it is on, is read-only.
  kNoPermission,  // This user may not read it, or may not change it.
  kHeldOpen,      // Another program holds it open and does not share it.
  kFolderLocked,  // Its folder may not be written.
  kFolderHidden,  // Its folder may not be listed, so it cannot be locked.
  kBusy,          // Another run of the tool is replacing a file beside it.
  kDiskFull,      // No room is left on its disk (or in this user's quota).
  kNotAFolder,    // A file stands under the name of a folder.
  kOther,
};

enum class ReadResult { kRead, kCannotOpen, kCannotRead };

// What ReadFilePrefix() makes room for first: a database or a workbook.
inline constexpr size_t kFirstReadRoom = 128 * 1024;

// Bytes read from a file into room that nothing filled before the read: a
// database is read straight into place, not into zeros first.
class FileBytes {
 public:
  std::string_view view() const { return {data_.get(), size_}; }
  size_t size() const { return size_; }

 private:
  friend ReadResult ReadFilePrefix(const std::string& name, FileBytes& bytes,
                                   size_t max_bytes, FileProblem* why);
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
};

// Reads the file's first `max_bytes` bytes (fewer if it holds fewer) into
// `bytes`. kCannotOpen when it cannot be opened (a directory cannot), and
// `*why` says why; kCannotRead when a read fails part way.
ReadResult ReadFilePrefix(const std::string& name, FileBytes& bytes,
                          size_t max_bytes, FileProblem* why = nullptr);
ReadResult ReadFilePrefix(const std::string& name, std::string& bytes,
                          size_t max_bytes, FileProblem* why = nullptr);

// The file opened for reading as bytes with no translation, or nullptr when
// it cannot be opened or is a directory, and `*why` says why. A FIFO without
// a writer reads as empty instead of hanging. A read that fails says so.
std::unique_ptr<ByteSource> OpenInput(const std::string& name,
                                      FileProblem* why = nullptr);

// Why a conversion could not replace the file `name` (missing or not), by
// the checks FileReplacer::Prepare() makes, without creating anything;
// kNone when it could.
FileProblem ReplaceProblem(const std::string& name);

// Whether `name` (where a link leads) is there but is no plain file nor a
// folder: a pipe, a device, a socket, which OpenInput() opens as a stream.
// A file that is read whole as one document (a workbook) must be a plain
// one.
bool IsSpecialFile(const std::string& name);

// Makes `path` the working directory; false if it cannot.
bool ChangeDirectory(const std::string& path);

// How long a run waits for another run that is replacing a file in the same
// folder before it gives up.
inline constexpr int kBusyWaitSeconds = 5;

// What a replace keeps of the file it replaces (the history of
// STATIONS.DB): Commit() calls it under the folder's lock, around the
// rename.
class ReplaceKeeper {
 public:
  virtual ~ReplaceKeeper() = default;
  // After the new content `data` is safely on disk and before the rename;
  // false stops the commit, which then leaves the file as it was. It, the
  // rename and AfterRename() run with the interrupts held off.
  virtual bool BeforeRename(std::string_view data) = 0;
  // After the rename, or after the commit failed (`renamed` false).
  virtual void AfterRename(bool renamed) = 0;
};

class FileReplacer {
 public:
  // `name` is the file to replace. Where it is a symbolic link, the file the
  // link leads to is the one replaced, and the link stays.
  explicit FileReplacer(std::string name);
  // Removes the temporary file unless committed, and lets other runs go on.
  ~FileReplacer();

  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  // Keeps every other run that replaces a file in the same folder waiting
  // until this object goes, so that two conversions never interleave. Waits
  // up to kBusyWaitSeconds for one that is running; kBusy if it still runs.
  // A folder that may not be listed cannot be locked, and is refused as
  // kFolderHidden; on a file system without locks, runs go on without one:
  // each still has its own temporary file.
  FileProblem Lock();

  // Checks before anything is said that the replace can be done: the file,
  // where it exists, is a regular file that can be written, and this run's
  // temporary file can be made beside it (so the folder can be written).
  // Removes temporary files that killed runs left for the same file. Says
  // why not if anything fails (kNone when all holds); the file is then
  // untouched and a missing one is not created.
  FileProblem Prepare();

  // Writes `data` to the temporary file, flushes it to disk, gives it the
  // old file's permission bits (and its owner, where the process may set
  // it) and renames it over the file. False if any step fails; the
  // temporary file is then gone and the file is unchanged.
  bool Commit(std::string_view data);

  // The file that is replaced: the name given, or the file a symbolic link
  // of that name finally leads to.
  std::string ReplacedFile() const;

  // Whether Lock() holds the folder's lock, so that no other run changes
  // anything beside the file meanwhile.
  bool Locked() const;

  // After a Prepare() that found nothing in the way: whether the file to
  // replace was there (false when Commit() makes it anew).
  bool Existed() const;

  // Hands over what keeps the old file: Commit() calls it, and it goes
  // with this object, before the lock is let go.
  void KeepWith(std::unique_ptr<ReplaceKeeper> keeper);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The history's files, beside the station table.

// Makes the folder `path` unless it is there. kNone when it is a folder
// now (and `*made` tells whether this call made it); kNotAFolder where a
// file has its name.
FileProblem MakeFolder(const std::string& path, bool* made);

// The names in the folder `path` (not "." and ".."), in no order; false
// when it cannot be listed (a folder that is not there holds no names).
bool ListFolder(const std::string& path, std::vector<std::string>& names);

enum class KeepResult { kLinked, kCopied, kTaken, kFailed };

// Keeps the file `source` under the new name `kept`: a hard link where the
// file system allows one (nearly free: the old content stays where it is),
// otherwise a copy, flushed to disk, that appears under `kept` only whole.
// kTaken when `kept` is there already; kFailed with `*why` when neither
// can be made, and nothing is left behind.
KeepResult KeepFile(const std::string& source, const std::string& kept,
                    FileProblem* why);

// Writes `data` as the new file `name`, which appears only whole: written
// under a temporary name of its own beside it, then renamed. False when
// `name` is there already or anything fails; nothing is left behind.
bool WriteNewFile(const std::string& name, std::string_view data);

// Removes the file `name`; false when it cannot.
bool RemoveFile(const std::string& name);

// Removes the folder `path` where it is empty; false when it is not.
bool RemoveEmptyFolder(const std::string& path);

#endif  // STATIONEDIT_FILES_H_
