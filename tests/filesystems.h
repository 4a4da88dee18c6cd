// File systems for the tests, put under the store in the platform's place
// (UsingFileSystem): one in memory that fails any call on purpose and
// stops dead after any call, as a power cut would, and one that records
// the calls made on another.

#ifndef STATIONEDIT_TESTS_FILESYSTEMS_H_
#define STATIONEDIT_TESTS_FILESYSTEMS_H_

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/filesystem.h"

// The calls of FileSystem and NewFile, by kind.
enum class Call {
  kOpen,
  kStat,
  kCreate,
  kWrite,
  kAccess,
  kSync,
  kClose,
  kRename,
  kLink,
  kRemove,
  kMakeFolder,
  kRemoveFolder,
  kList,
  kSyncFolder,
  kLock,
  kOther,  // What only asks (names, random bits, checks).
};

const char* CallName(Call call);

// A disk in memory. What was written reaches the "disk" only when synced:
// a file's bytes by its Sync(), the names in a folder (made, renamed,
// linked, removed) by the folder's SyncFolder(). Reboot() shows what a
// power cut leaves: every file as it was last synced, every folder with
// the names it had at its last sync. What a test puts there itself is on
// the disk already. Paths are relative to the working folder, with '/'.
class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();
  ~MemoryFileSystem() override;

  // The test's own hands on the disk, never failing, never counted; what
  // stands in the way of a file or a folder goes.
  void Put(const std::string& path, const std::string& bytes);
  void PutFolder(const std::string& path);
  void PutLink(const std::string& path, const std::string& target);
  std::optional<std::string> Get(const std::string& path) const;
  // The names in a folder, sorted; with `all`, those of its folders too
  // ("STATIONS.history/0001.DB").
  std::vector<std::string> Names(const std::string& folder = ".",
                                 bool all = false) const;

  // The `nth` call of `call` (counted from 1) fails with `problem` and
  // changes nothing; where `call` is kLink, every link is refused.
  void FailAt(Call call, int nth, FileProblem problem);
  // After `calls` calls the machine stops: every later call fails and
  // changes nothing, and Reboot() shows the disk as it was at that moment.
  void CrashAfter(int calls);
  bool crashed() const { return crashed_; }
  // No call fails any more.
  void Heal() { faults_.clear(); }
  // The disk as a power cut now (or at the crash) leaves it.
  void Reboot();

  int calls() const { return calls_; }
  int CallsOf(Call call) const;
  // Every call so far: "rename .STATIONS.DB.stationedit-... STATIONS.DB".
  const std::vector<std::string>& trace() const { return trace_; }
  // The files opened for reading so far.
  const std::vector<std::string>& opened() const { return opened_; }

  std::unique_ptr<ByteSource> OpenForReading(const std::string& path,
                                             bool follow_links,
                                             FileProblem* why) override;
  FileStat Stat(const std::string& path) override;
  std::unique_ptr<NewFile> CreateNew(const std::string& path,
                                     FileProblem* why) override;
  FileProblem Rename(const std::string& from, const std::string& to,
                     bool replace) override;
  FileProblem Link(const std::string& existing,
                   const std::string& name) override;
  FileProblem Remove(const std::string& path) override;
  FileProblem MakeFolder(const std::string& path) override;
  FileProblem RemoveFolder(const std::string& path) override;
  FileProblem List(const std::string& folder,
                   std::vector<std::string>& names) override;
  FileProblem SyncFolder(const std::string& folder) override;
  FileProblem TryLockFolder(const std::string& folder,
                            std::unique_ptr<FolderLock>& lock) override;
  void RemoveIfStale(const std::string& path) override;
  uint64_t RandomBits() override;
  FileProblem ReplaceProblem(const std::string& path) override;
  FileProblem FolderWriteProblem(const std::string& folder) override;
  bool FinalPath(std::string& path) override;
  std::string FolderOf(const std::string& path) override;
  std::string NameOf(const std::string& path) override;
  std::string Join(const std::string& folder, const std::string& name) override;
  std::string RealFolder(const std::string& folder) override;
  bool SameFolder(const std::string& a, const std::string& b) override;
  bool ChangeFolder(const std::string& path) override;

  struct Node;
  using NodePtr = std::shared_ptr<Node>;

 private:
  class File;
  class Lock;
  friend class File;

  // Counts the call and says whether it goes ahead: false (with
  // `*problem`) where it is to fail or the machine has stopped.
  bool Enter(Call call, const std::string& what, FileProblem* problem);
  // The node of `path` and the folder holding it; `name` its last name.
  NodePtr Find(const std::string& path, bool follow_last) const;
  NodePtr FolderFor(const std::string& path, std::string* name) const;
  std::vector<std::string> Parts(const std::string& path) const;
  NodePtr Durable() const;

  NodePtr root_;
  NodePtr crash_state_;  // The disk at the moment of the crash.
  std::vector<std::string> cwd_;
  std::map<Call, int> counts_;
  std::map<Call, std::pair<int, FileProblem>> faults_;
  std::set<const Node*> locked_;
  int calls_ = 0;
  int crash_after_ = -1;
  bool crashed_ = false;
  bool links_refused_ = false;
  uint64_t random_ = 1;
  std::vector<std::string> trace_;
  std::vector<std::string> opened_;
};

// Hands every call to `inner` and records it, as MemoryFileSystem::trace()
// does: the order of syncs and renames on a real disk.
class TracingFileSystem : public FileSystem {
 public:
  explicit TracingFileSystem(FileSystem& inner) : inner_(inner) {}
  const std::vector<std::string>& trace() const { return trace_; }

  std::unique_ptr<ByteSource> OpenForReading(const std::string& path,
                                             bool follow_links,
                                             FileProblem* why) override;
  FileStat Stat(const std::string& path) override;
  std::unique_ptr<NewFile> CreateNew(const std::string& path,
                                     FileProblem* why) override;
  FileProblem Rename(const std::string& from, const std::string& to,
                     bool replace) override;
  FileProblem Link(const std::string& existing,
                   const std::string& name) override;
  FileProblem Remove(const std::string& path) override;
  FileProblem MakeFolder(const std::string& path) override;
  FileProblem RemoveFolder(const std::string& path) override;
  FileProblem List(const std::string& folder,
                   std::vector<std::string>& names) override;
  FileProblem SyncFolder(const std::string& folder) override;
  FileProblem TryLockFolder(const std::string& folder,
                            std::unique_ptr<FolderLock>& lock) override;
  void RemoveIfStale(const std::string& path) override;
  uint64_t RandomBits() override { return inner_.RandomBits(); }
  FileProblem ReplaceProblem(const std::string& path) override;
  FileProblem FolderWriteProblem(const std::string& folder) override;
  bool FinalPath(std::string& path) override { return inner_.FinalPath(path); }
  std::string FolderOf(const std::string& path) override {
    return inner_.FolderOf(path);
  }
  std::string NameOf(const std::string& path) override {
    return inner_.NameOf(path);
  }
  std::string Join(const std::string& folder,
                   const std::string& name) override {
    return inner_.Join(folder, name);
  }
  std::string RealFolder(const std::string& folder) override {
    return inner_.RealFolder(folder);
  }
  bool SameFolder(const std::string& a, const std::string& b) override {
    return inner_.SameFolder(a, b);
  }
  bool ChangeFolder(const std::string& path) override {
    return inner_.ChangeFolder(path);
  }

 private:
  class File;
  void Record(const std::string& line) { trace_.push_back(line); }

  FileSystem& inner_;
  std::vector<std::string> trace_;
};

#endif  // STATIONEDIT_TESTS_FILESYSTEMS_H_
