// The file system under the store: the few primitives that differ by
// platform, each telling its failure as a FileProblem, and no policy. How a
// file is replaced safely, kept, written anew, and how the history is laid
// out is written once above them (replace.cpp, newfile.cpp, history*.cpp).
// One implementation per platform (filesystem_posix.cpp,
// filesystem_windows.cpp); tests put one in memory in its place, which can
// fail any call on purpose and drop what was not synced.

#ifndef STATIONEDIT_STORE_FILESYSTEM_H_
#define STATIONEDIT_STORE_FILESYSTEM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bytesource.h"
#include "fileproblem.h"

// What stands under a name, its symbolic link not followed.
struct FileStat {
  enum Kind { kMissing, kFile, kFolder, kLink, kOther };
  Kind kind = kMissing;
  uint64_t size = 0;  // Of a file.
  // Why the name could not be looked at (kind is then kMissing): kNone
  // when nothing is there.
  FileProblem problem = FileProblem::kNone;
};

// A file this run made, open for writing. No other run takes it for a
// killed run's leftover while it is open.
class NewFile {
 public:
  // Closes it, where Close() was not called.
  virtual ~NewFile() = default;
  virtual FileProblem Write(std::string_view data) = 0;
  // Gives it what the file `like` (which it is to replace) carries beside
  // its bytes: its permissions and owner, or its attributes and access
  // list; with `like` empty, what any new file of this user gets.
  virtual FileProblem TakeAccessOf(const std::string& like) = 0;
  // Its bytes on the disk.
  virtual FileProblem Sync() = 0;
  virtual FileProblem Close() = 0;
};

// A folder's lock, held while the object lives.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The plain file `path` opened for reading. Anything else is refused
  // before a read could block or never end: a folder (kFolder), a device,
  // a pipe or a socket (kNotAFile), and where `follow_links` is false, a
  // symbolic link (kLink). nullptr then, with `*why`.
  virtual std::unique_ptr<ByteSource> OpenForReading(const std::string& path,
                                                     bool follow_links,
                                                     FileProblem* why) = 0;
  // What stands under `path`, a symbolic link not followed.
  virtual FileStat Stat(const std::string& path) = 0;
  // Makes the file `path`, which must not be there (kExists).
  virtual std::unique_ptr<NewFile> CreateNew(const std::string& path,
                                             FileProblem* why) = 0;
  // Gives the file `from` the name `to` in the same folder: over a file
  // there where `replace` (waiting a moment for a program that holds it),
  // else only where the name is free (kExists).
  virtual FileProblem Rename(const std::string& from, const std::string& to,
                             bool replace) = 0;
  // A second name `name` for the file `existing` (a hard link): kExists
  // where the name is taken, another problem where the file system cannot.
  virtual FileProblem Link(const std::string& existing,
                           const std::string& name) = 0;
  virtual FileProblem Remove(const std::string& path) = 0;
  // kExists where anything has that name.
  virtual FileProblem MakeFolder(const std::string& path) = 0;
  // Only an empty folder.
  virtual FileProblem RemoveFolder(const std::string& path) = 0;
  // The names in the folder (not "." and ".."), in no order.
  virtual FileProblem List(const std::string& folder,
                           std::vector<std::string>& names) = 0;
  // The folder's names (made, renamed, removed) on the disk. Where the
  // file system cannot, kNone: there is nothing more to be done.
  virtual FileProblem SyncFolder(const std::string& folder) = 0;
  // One try at the lock of `folder` that every run replacing a file in it
  // takes: kBusy while another holds it; kFolderHidden where the folder
  // may not be listed (it could not be locked). kNone with `lock` empty on
  // a file system without locks.
  virtual FileProblem TryLockFolder(const std::string& folder,
                                    std::unique_ptr<FolderLock>& lock) = 0;
  // Removes the plain file `path` unless a live run holds it (a NewFile
  // still open); never a folder, never through a symbolic link.
  virtual void RemoveIfStale(const std::string& path) = 0;
  virtual uint64_t RandomBits() = 0;

  // Why the file `path` that is there could not be replaced by a rename
  // (it may not be written, or its name may not be taken away, or it is
  // no plain file); kNone when it can.
  virtual FileProblem ReplaceProblem(const std::string& path) = 0;
  // Why no file could be made in the folder; kNone when one can.
  virtual FileProblem FolderWriteProblem(const std::string& folder) = 0;
  // Where `path` is a symbolic link (or a chain of them), the file it
  // leads to, which need not be there; false for a loop.
  virtual bool FinalPath(std::string& path) = 0;
  // The folder of `path` ("." for a bare name) and its last name.
  virtual std::string FolderOf(const std::string& path) = 0;
  virtual std::string NameOf(const std::string& path) = 0;
  virtual std::string Join(const std::string& folder,
                           const std::string& name) = 0;
  // The folder `folder` by its full name, links resolved; empty when it
  // cannot be told.
  virtual std::string RealFolder(const std::string& folder) = 0;
  // Whether two folder names name the same folder.
  virtual bool SameFolder(const std::string& a, const std::string& b) = 0;
  virtual bool ChangeFolder(const std::string& path) = 0;
};

// The file system the tool works on: the platform's, unless a test has put
// another in its place.
FileSystem& Files();
FileSystem& PlatformFiles();

// Puts `files` in the platform's place while it lives (tests only; no
// other thread may use the store meanwhile).
class UsingFileSystem {
 public:
  explicit UsingFileSystem(FileSystem& files);
  ~UsingFileSystem();
  UsingFileSystem(const UsingFileSystem&) = delete;
  UsingFileSystem& operator=(const UsingFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

#endif  // STATIONEDIT_STORE_FILESYSTEM_H_
