// The files of a conversion: an input read in pieces, so that memory stays
// small whatever its size, and an output replaced in one piece, so that a
// station table is never left empty or half-written: the new content goes
// to a temporary file of this run's own beside the old one and is renamed
// over it only once all of it is safely on disk. Written once for every
// platform over the primitives of store/filesystem.h.

#ifndef STATIONEDIT_FILES_H_
#define STATIONEDIT_FILES_H_

#include <memory>
#include <string>
#include <string_view>

#include "bytesource.h"
#include "fileproblem.h"
#include "status.h"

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
  friend ReadResult ReadPrefix(ByteSource& in, FileBytes& bytes,
                               size_t max_bytes);
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
};

// Reads the first `max_bytes` bytes of `in` (fewer if it holds fewer) into
// `bytes`; kCannotRead when a read fails part way.
ReadResult ReadPrefix(ByteSource& in, FileBytes& bytes, size_t max_bytes);

// Reads the file's first `max_bytes` bytes (fewer if it holds fewer) into
// `bytes`. kCannotOpen when it cannot be opened or is no plain file (a
// folder, a device, a pipe), and `*why` says why; kCannotRead when a read
// fails part way.
ReadResult ReadFilePrefix(const std::string& name, FileBytes& bytes,
                          size_t max_bytes, FileProblem* why = nullptr);
ReadResult ReadFilePrefix(const std::string& name, std::string& bytes,
                          size_t max_bytes, FileProblem* why = nullptr);

// The plain file opened for reading as bytes with no translation, or
// nullptr when it cannot be opened or is no plain file (a folder, a
// device, a pipe: nothing whose read could block or never end), and `*why`
// says why. A read that fails says so.
std::unique_ptr<ByteSource> OpenInput(const std::string& name,
                                      FileProblem* why = nullptr);

// Why a conversion could not replace the file `name` (missing or not), by
// the checks FileReplacer::Prepare() makes, without creating anything;
// kNone when it could.
FileProblem ReplaceProblem(const std::string& name);

// Makes `path` the working directory; false if it cannot.
bool ChangeDirectory(const std::string& path);

// The last name of `path` ("STATIONS.xlsx" of "../North/STATIONS.xlsx").
std::string FileNameOf(const std::string& path);

// The folder of the file that `path` names, its symbolic links followed:
// "." for a file of the working folder.
std::string FolderOfFile(const std::string& path);

// How long a run waits for another run that is replacing a file in the same
// folder before it gives up.
inline constexpr int kBusyWaitSeconds = 5;

// What a replace keeps of the file it replaces (the history of
// STATIONS.DB): Commit() calls it under the folder's lock, around the
// rename, with the interrupts held off from BeforeSync() to AfterRename().
// A stop of either ends the commit, which then leaves the file as it was.
class ReplaceKeeper {
 public:
  virtual ~ReplaceKeeper() = default;
  // After the new content `data` is written, before it is synced: what
  // keeps the old file is made (its files written, synced and named), so
  // that one sync of the file system takes its names and the new
  // content's bytes together.
  virtual Status BeforeSync(std::string_view data) = 0;
  // After the new content is on the disk, before the rename: what keeps
  // the old file is on the disk too.
  virtual Status BeforeRename() = 0;
  // After the rename, or after the commit failed (`renamed` false).
  virtual void AfterRename(bool renamed) = 0;
};

class FileReplacer {
 public:
  // `name` is the file to replace, as messages name it. Where it is a
  // symbolic link, the file the link leads to is the one replaced, and the
  // link stays.
  explicit FileReplacer(std::string name);
  // Removes the temporary file unless committed, and lets other runs go on.
  ~FileReplacer();

  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  // Keeps every other run that replaces a file in the same folder, or in
  // the working folder (where the history lives), waiting until this
  // object goes, so that two conversions never interleave. Waits up to
  // kBusyWaitSeconds for one that is running; kBusy if it still runs. A
  // folder that may not be listed cannot be locked, and is refused as
  // kFolderHidden; on a file system without locks, runs go on without
  // one: each still has its own temporary file.
  FileProblem Lock();

  // Checks before anything is said that the replace can be done: the file,
  // where it exists, is a regular file that can be written, and this run's
  // temporary file can be made beside it (so the folder can be written).
  // Removes temporary files that killed runs left for the same file. Says
  // why not if anything fails (kNone when all holds); the file is then
  // untouched and a missing one is not created.
  FileProblem Prepare();

  // Writes `data` to the temporary file, gives it what the old file
  // carries beside its bytes (permissions, owner where the process may
  // set it, attributes), syncs it to disk (the keeper's record made
  // before, its names synced after) and renames it over the file, then
  // syncs the folder. The stop that names why not (a full disk, the
  // keeper's own); the temporary file is then gone and the file is
  // unchanged.
  Status Commit(std::string_view data);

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

#endif  // STATIONEDIT_FILES_H_
