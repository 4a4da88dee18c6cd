// The tests' file systems: a disk in memory that fails and stops on
// purpose, and a recorder of the calls made on another.

#include "filesystems.h"

#include <algorithm>

namespace {

// Indexed by the numeric value of Call, so the words must stand in the order of the enum. The
// recorder below spells the same words by hand, and a word changed here must change there too if
// the two traces are to stay comparable.
constexpr const char* kCallNames[] = {
    "open",  "stat",       "create", "write",  "access", "sync",
    "close", "rename",     "link",   "remove", "mkdir",  "rmdir",
    "list",  "syncfolder", "lock",   "ask",
};
// Catches a call added without its name, as long as kOther stays the last enumerator; two names
// swapped would still pass.
static_assert(std::size(kCallNames) == static_cast<size_t>(Call::kOther) + 1);

// Owns the bytes it hands out.
class OwnedSource : public ByteSource {
 public:
  explicit OwnedSource(std::string bytes)
      : bytes_(std::move(bytes)), in_(bytes_) {}
  long Read(char* buffer, size_t size) override {
    return in_.Read(buffer, size);
  }

 private:
  // Declared before in_, because members are initialised in this order and in_ is built from these
  // bytes.
  std::string bytes_;
  StringSource in_;
};

// `path` split into names, on from `base`: "." and empty names dropped,
// ".." going up a name; a path from "/" starts at the top.
std::vector<std::string> Split(const std::string& path,
                               std::vector<std::string> base) {
  // With base {x, y}, "../b/./c" gives {x, b, c}, while "/b" gives {b} whatever the base. The work
  // is on names alone: ".." after a link's name goes back to the folder that holds the link, not
  // to the parent of its target.
  if (!path.empty() && path[0] == '/') base.clear();
  size_t start = 0;
  // The bound is inclusive, so an empty path or one ending in "/" takes a last turn with an empty
  // name, which is dropped; start then passes the size and the loop ends.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    if (name == "..") {
      // At the top ".." has nothing to drop and stays there.
      if (!base.empty()) base.pop_back();
    } else if (!name.empty() && name != ".") {
      base.push_back(name);
    }
    start = end + 1;
  }
  return base;
}

}  // namespace

const char* CallName(Call call) { return kCallNames[static_cast<int>(call)]; }

// One object on the disk, without its own name: names are keys in the folders' maps, and two keys
// holding the same pointer are two names of one file. The live state and the synced state are kept
// apart so that a crash can drop what was not synced.
struct MemoryFileSystem::Node {
  enum Kind { kFile, kFolder, kLink };
  Kind kind = kFile;
  std::string data, synced;                                // A file's.
  // Creating, renaming and removing change `entries` alone; SyncFolder() copies it over
  // `synced_entries`.
  std::map<std::string, NodePtr> entries, synced_entries;  // A folder's.
  std::string target;                                      // A link's.
  // While this is above zero, RemoveIfStale() leaves the file alone.
  int writers = 0;  // NewFiles open on it.
};

// Holds the node and not the name, so writing goes on into the same file after a rename or a
// removal. The path is the one given at creation and serves the trace and nothing else, and the
// file system must outlive this object.
class MemoryFileSystem::File : public NewFile {
 public:
  File(MemoryFileSystem& files, NodePtr node, std::string path)
      : files_(files), node_(std::move(node)), path_(std::move(path)) {
    ++node_->writers;
  }
  ~File() override {
    if (!closed_) --node_->writers;
  }
  FileProblem Write(std::string_view data) override {
    FileProblem problem = FileProblem::kNone;
    // A refused write appends nothing; there are no partial writes here.
    if (!files_.Enter(Call::kWrite, path_, &problem)) return problem;
    node_->data.append(data);
    return FileProblem::kNone;
  }
  FileProblem TakeAccessOf(const std::string&) override {
    FileProblem problem = FileProblem::kNone;
    // Only a planned fault or a crash shows here, since nodes carry no access rights. Enter()
    // leaves `problem` at kNone when the call goes through.
    files_.Enter(Call::kAccess, path_, &problem);
    return problem;
  }
  FileProblem Sync() override {
    FileProblem problem = FileProblem::kNone;
    if (!files_.Enter(Call::kSync, path_, &problem)) return problem;
    // Makes the bytes durable but not the name: a new file is still gone after Reboot() unless its
    // folder was synced as well.
    node_->synced = node_->data;
    return FileProblem::kNone;
  }
  FileProblem Close() override {
    FileProblem problem = FileProblem::kNone;
    const bool done = files_.Enter(Call::kClose, path_, &problem);
    // The writer count falls even when the close is refused, and once only, however often Close()
    // is called and whether or not the destructor follows.
    if (!closed_) --node_->writers;
    closed_ = true;
    return done ? FileProblem::kNone : problem;
  }

 private:
  MemoryFileSystem& files_;
  NodePtr node_;
  std::string path_;
  bool closed_ = false;
};

// Held by the node's address, so two paths that lead to one folder compete for one lock.
// TryLockFolder() checks that the folder is free before it builds this.
class MemoryFileSystem::Lock : public FolderLock {
 public:
  Lock(std::set<const Node*>& locked, const Node* folder)
      : locked_(locked), folder_(folder) {
    locked_.insert(folder_);
  }
  // After Reboot() has cleared the set there may be nothing to erase, which does no harm.
  ~Lock() override { locked_.erase(folder_); }

 private:
  std::set<const Node*>& locked_;
  const Node* folder_;
};

MemoryFileSystem::MemoryFileSystem() : root_(std::make_shared<Node>()) {
  // A Node starts as a file; without this no path could be walked.
  root_->kind = Node::kFolder;
}

MemoryFileSystem::~MemoryFileSystem() = default;

std::vector<std::string> MemoryFileSystem::Parts(
    const std::string& path) const {
  return Split(path, cwd_);
}

// Follows the links on the way, and the last one where `follow_last`.
MemoryFileSystem::NodePtr MemoryFileSystem::Find(const std::string& path,
                                                 bool follow_last) const {
  std::vector<std::string> parts = Parts(path);
  // Each turn walks from the root and starts again once a link is put in. With "l" in folder "a"
  // pointing to "../b", the parts {a, l, f} become {b, f}. The limit ends links that point in a
  // circle, which then look like a missing path.
  for (int hops = 0; hops < 40; ++hops) {
    NodePtr node = root_;
    std::vector<std::string> at;
    bool again = false;
    for (size_t i = 0; i < parts.size(); ++i) {
      // A file in the middle of the path ends the search as a missing name does.
      if (node->kind != Node::kFolder) return nullptr;
      const auto it = node->entries.find(parts[i]);
      if (it == node->entries.end()) return nullptr;
      const bool last = i + 1 == parts.size();
      if (it->second->kind == Node::kLink && (!last || follow_last)) {
        // A relative target counts from the folder that holds the link, which is `at`, and not
        // from the working folder.
        std::vector<std::string> next = Split(it->second->target, at);
        // The rest of the old path is copied before `parts` is overwritten.
        next.insert(next.end(), parts.begin() + i + 1, parts.end());
        parts = next;
        again = true;
        break;
      }
      at.push_back(parts[i]);
      node = it->second;
    }
    // With no parts at all the loop is skipped and this is the root.
    if (!again) return node;
  }
  return nullptr;
}

// Finds the folder in which the last name stands or would stand, following links to it. The last
// name is not looked up, so callers can create it, or act on a link itself. The root has no such
// folder and gives null, with `name` untouched.
MemoryFileSystem::NodePtr MemoryFileSystem::FolderFor(const std::string& path,
                                                      std::string* name) const {
  std::vector<std::string> parts = Parts(path);
  if (parts.empty()) return nullptr;
  *name = parts.back();
  parts.pop_back();
  // Rebuilt from "/" because the parts already include the working folder, which Find() would
  // otherwise add again.
  std::string folder = "/";
  for (const std::string& part : parts) folder += part + "/";
  NodePtr node = Find(folder, true);
  return node != nullptr && node->kind == Node::kFolder ? node : nullptr;
}

// The gate of the simulated calls: callers change the disk only when this returns true, so a
// refused call leaves the disk as it was. `problem` is written on refusal only, so callers must
// set it up beforehand.
bool MemoryFileSystem::Enter(Call call, const std::string& what,
                             FileProblem* problem) {
  // With crash_after_ at 3, three calls go through and the fourth finds calls_ at 3 and stops the
  // disk; 0 stops the very next call and a negative number none. The durable state is copied at
  // that moment.
  if (!crashed_ && crash_after_ >= 0 && calls_ >= crash_after_) {
    crash_state_ = Durable();
    crashed_ = true;
  }
  // Calls to a stopped disk are neither counted nor traced.
  if (crashed_) {
    *problem = FileProblem::kOther;
    return false;
  }
  ++calls_;
  // Counted from one and before the fault is looked up, so a failing call has a number too. A
  // fault with number 0 hits each call of its kind.
  const int nth = ++counts_[call];
  trace_.push_back(std::string(CallName(call)) + " " + what);
  const auto fault = faults_.find(call);
  if (fault != faults_.end() &&
      (fault->second.first == 0 || fault->second.first == nth)) {
    trace_.back() += " (fails)";
    *problem = fault->second.second;
    return false;
  }
  return true;
}

// A copy of what is on the disk: each folder with the names it had at its
// last sync, each file with the bytes of its last sync; a file of two
// names stays one file.
MemoryFileSystem::NodePtr MemoryFileSystem::Durable() const {
  std::map<const Node*, NodePtr> copies;
  const auto copy = [&copies](const NodePtr& node, auto& self) -> NodePtr {
    // The reference stays valid while the recursion adds more entries, as std::map does not move
    // its elements. A node met again by another name gets the copy already made.
    NodePtr& made = copies[node.get()];
    if (made != nullptr) return made;
    made = std::make_shared<Node>();
    made->kind = node->kind;
    made->target = node->target;
    // A file synced as "abc" and then extended to "abcdef" comes back as "abc"; one never synced
    // comes back empty, provided its name was synced.
    made->data = made->synced = node->synced;
    for (const auto& [name, entry] : node->synced_entries) {
      made->entries[name] = self(entry, self);
    }
    made->synced_entries = made->entries;
    return made;
  };
  return copy(root_, copy);
}

// Sets up a file as already durable, past Enter(), so it is not counted, traced or made to fail.
void MemoryFileSystem::Put(const std::string& path, const std::string& bytes) {
  std::string name;
  // Must come first: FolderFor() gives null for a missing folder, and the result is used
  // unchecked.
  PutFolder(FolderOf(path));
  NodePtr folder = FolderFor(path, &name);
  NodePtr& file = folder->entries[name];
  // An existing file keeps its node, so its other names see the new bytes too; a folder or a link
  // in the place gives way to a new file.
  if (file == nullptr || file->kind != Node::kFile) {
    file = std::make_shared<Node>();
  }
  file->data = file->synced = bytes;
  folder->synced_entries[name] = file;
}

void MemoryFileSystem::PutFolder(const std::string& path) {
  NodePtr folder = root_;
  for (const std::string& part : Parts(path)) {
    NodePtr& next = folder->entries[part];
    // Links are not followed here: a link or a file on the way is replaced by an empty folder.
    if (next == nullptr || next->kind != Node::kFolder) {
      next = std::make_shared<Node>();
      next->kind = Node::kFolder;
    }
    folder->synced_entries[part] = next;
    folder = next;
  }
}

void MemoryFileSystem::PutLink(const std::string& path,
                               const std::string& target) {
  std::string name;
  PutFolder(FolderOf(path));
  NodePtr folder = FolderFor(path, &name);
  NodePtr link = std::make_shared<Node>();
  link->kind = Node::kLink;
  // Stored as given and not looked up, so a test can make links that lead nowhere or in a circle.
  link->target = target;
  folder->entries[name] = folder->synced_entries[name] = link;
}

// An empty file gives an empty string, and only a missing path or something other than a file
// gives nullopt. It reads the live bytes, which may be more than a reboot would keep.
std::optional<std::string> MemoryFileSystem::Get(
    const std::string& path) const {
  const NodePtr node = Find(path, true);
  if (node == nullptr || node->kind != Node::kFile) return std::nullopt;
  return node->data;
}

std::vector<std::string> MemoryFileSystem::Names(const std::string& folder,
                                                 bool all) const {
  std::vector<std::string> names;
  const NodePtr node = Find(folder, true);
  if (node == nullptr || node->kind != Node::kFolder) return names;
  for (const auto& [name, entry] : node->entries) {
    names.push_back(name);
    // Links to folders are listed but not entered, so a circle of links cannot make this endless.
    if (all && entry->kind == Node::kFolder) {
      for (const std::string& inner : Names(folder + "/" + name, true)) {
        names.push_back(name + "/" + inner);
      }
    }
  }
  // The map's order is not enough once inner names are mixed in: "d", "d/e", "d.x" must become
  // "d", "d.x", "d/e".
  std::sort(names.begin(), names.end());
  return names;
}

void MemoryFileSystem::FailAt(Call call, int nth, FileProblem problem) {
  // A link fault ignores `nth` and hits each link call. There is one fault for each kind of call,
  // and a later one replaces it; `nth` includes the calls made since the last reboot.
  faults_[call] = {call == Call::kLink ? 0 : nth, problem};
}

// The limit is compared with all calls since the start or the last reboot, not with those still to
// come.
void MemoryFileSystem::CrashAfter(int calls) { crash_after_ = calls; }

void MemoryFileSystem::Reboot() {
  // After a crash the copy made at that moment counts; otherwise the unsynced state is lost now.
  // Either way the nodes are new, so a NewFile still open from before writes to the old tree and
  // not to this one. The working folder and the random sequence carry on.
  root_ = crashed_ ? crash_state_ : Durable();
  crash_state_.reset();
  crashed_ = false;
  crash_after_ = -1;
  faults_.clear();
  locked_.clear();
  counts_.clear();
  calls_ = 0;
  trace_.clear();
  opened_.clear();
}

int MemoryFileSystem::CallsOf(Call call) const {
  const auto it = counts_.find(call);
  return it == counts_.end() ? 0 : it->second;
}

std::unique_ptr<ByteSource> MemoryFileSystem::OpenForReading(
    const std::string& path, bool follow_links, FileProblem* why) {
  FileProblem problem = FileProblem::kNone;
  if (!Enter(Call::kOpen, path, &problem)) {
    if (why != nullptr) *why = problem;
    return nullptr;
  }
  const NodePtr node = Find(path, follow_links);
  // With `follow_links` a link is never the result, so kLink comes only when the caller refuses
  // links.
  problem = node == nullptr               ? FileProblem::kMissing
            : node->kind == Node::kLink   ? FileProblem::kLink
            : node->kind == Node::kFolder ? FileProblem::kFolder
                                          : FileProblem::kNone;
  if (problem != FileProblem::kNone) {
    if (why != nullptr) *why = problem;
    return nullptr;
  }
  opened_.push_back(path);
  // The source gets its own copy of the bytes, so later writes do not show in a read under way.
  return std::make_unique<OwnedSource>(node->data);
}

FileStat MemoryFileSystem::Stat(const std::string& path) {
  FileStat result;
  if (!Enter(Call::kStat, path, &result.problem)) return result;
  const NodePtr node = Find(path, false);
  // A missing path leaves the result as it was built, with no problem set here.
  if (node == nullptr) return result;
  result.kind = node->kind == Node::kLink     ? FileStat::kLink
                : node->kind == Node::kFolder ? FileStat::kFolder
                                              : FileStat::kFile;
  // Zero for folders and links, whose data stays empty.
  result.size = node->data.size();
  return result;
}

std::unique_ptr<NewFile> MemoryFileSystem::CreateNew(const std::string& path,
                                                     FileProblem* why) {
  FileProblem problem = FileProblem::kNone;
  std::string name;
  NodePtr folder;
  if (Enter(Call::kCreate, path, &problem)) {
    folder = FolderFor(path, &name);
    // A name of any kind is in the way, even a link that leads nowhere.
    problem = folder == nullptr             ? FileProblem::kMissing
              : folder->entries.count(name) ? FileProblem::kExists
                                            : FileProblem::kNone;
  }
  if (problem != FileProblem::kNone) {
    if (why != nullptr) *why = problem;
    return nullptr;
  }
  NodePtr file = std::make_shared<Node>();
  // Only the live names change: the file needs Sync() for its bytes and SyncFolder() for its name
  // to outlast a reboot.
  folder->entries[name] = file;
  return std::make_unique<File>(*this, file, path);
}

FileProblem MemoryFileSystem::Rename(const std::string& from,
                                     const std::string& to, bool replace) {
  FileProblem problem = FileProblem::kNone;
  if (!Enter(Call::kRename, from + " " + to, &problem)) return problem;
  std::string old_name, new_name;
  NodePtr old_folder = FolderFor(from, &old_name);
  NodePtr new_folder = FolderFor(to, &new_name);
  if (old_folder == nullptr || new_folder == nullptr ||
      !old_folder->entries.count(old_name)) {
    return FileProblem::kMissing;
  }
  if (!replace && new_folder->entries.count(new_name)) {
    return FileProblem::kExists;
  }
  // The pointer is held while the old name goes, and the new name is set last, so renaming a file
  // to itself keeps it. Until the folders are synced, a reboot brings the old names back.
  NodePtr node = old_folder->entries[old_name];
  old_folder->entries.erase(old_name);
  new_folder->entries[new_name] = node;
  return FileProblem::kNone;
}

FileProblem MemoryFileSystem::Link(const std::string& existing,
                                   const std::string& name) {
  FileProblem problem = FileProblem::kNone;
  if (!Enter(Call::kLink, existing + " " + name, &problem)) return problem;
  // A link given as `existing` is followed, so the new name is one more for the file behind it.
  const NodePtr node = Find(existing, true);
  std::string new_name;
  NodePtr folder = FolderFor(name, &new_name);
  if (node == nullptr || folder == nullptr) return FileProblem::kMissing;
  if (folder->entries.count(new_name)) return FileProblem::kExists;
  if (node->kind != Node::kFile) return FileProblem::kNoPermission;
  folder->entries[new_name] = node;
  return FileProblem::kNone;
}

FileProblem MemoryFileSystem::Remove(const std::string& path) {
  FileProblem problem = FileProblem::kNone;
  if (!Enter(Call::kRemove, path, &problem)) return problem;
  std::string name;
  NodePtr folder = FolderFor(path, &name);
  if (folder == nullptr || !folder->entries.count(name)) {
    return FileProblem::kMissing;
  }
  if (folder->entries[name]->kind == Node::kFolder) return FileProblem::kFolder;
  // Takes away one name; the node lives on under its other names or in an open NewFile.
  folder->entries.erase(name);
  return FileProblem::kNone;
}

FileProblem MemoryFileSystem::MakeFolder(const std::string& path) {
  FileProblem problem = FileProblem::kNone;
  if (!Enter(Call::kMakeFolder, path, &problem)) return problem;
  std::string name;
  NodePtr folder = FolderFor(path, &name);
  // Makes one level only: the parent must be there.
  if (folder == nullptr) return FileProblem::kMissing;
  if (folder->entries.count(name)) return FileProblem::kExists;
  NodePtr made = std::make_shared<Node>();
  made->kind = Node::kFolder;
  folder->entries[name] = made;
  return FileProblem::kNone;
}

FileProblem MemoryFileSystem::RemoveFolder(const std::string& path) {
  FileProblem problem = FileProblem::kNone;
  if (!Enter(Call::kRemoveFolder, path, &problem)) return problem;
  std::string name;
  NodePtr folder = FolderFor(path, &name);
  if (folder == nullptr || !folder->entries.count(name)) {
    return FileProblem::kMissing;
  }
  const NodePtr& node = folder->entries[name];
  // Emptiness is judged by the live names, whether or not their removal was synced.
  if (node->kind != Node::kFolder || !node->entries.empty()) {
    return FileProblem::kOther;
  }
  folder->entries.erase(name);
  return FileProblem::kNone;
}

FileProblem MemoryFileSystem::List(const std::string& folder,
                                   std::vector<std::string>& names) {
  // Cleared before anything can fail, so the caller never sees names of an earlier list.
  names.clear();
  FileProblem problem = FileProblem::kNone;
  if (!Enter(Call::kList, folder, &problem)) return problem;
  const NodePtr node = Find(folder, true);
  if (node == nullptr) return FileProblem::kMissing;
  if (node->kind != Node::kFolder) return FileProblem::kNotAFolder;
  for (const auto& entry : node->entries) names.push_back(entry.first);
  return FileProblem::kNone;
}

FileProblem MemoryFileSystem::SyncFolder(const std::string& folder) {
  FileProblem problem = FileProblem::kNone;
  if (!Enter(Call::kSyncFolder, folder, &problem)) return problem;
  const NodePtr node = Find(folder, true);
  if (node == nullptr || node->kind != Node::kFolder) {
    return FileProblem::kMissing;
  }
  // Covers names gone as well as names added, for this folder alone. After a move between two
  // folders, syncing only the new one leaves the file under both names after a reboot. The files'
  // bytes are not touched.
  node->synced_entries = node->entries;
  return FileProblem::kNone;
}

FileProblem MemoryFileSystem::TryLockFolder(const std::string& folder,
                                            std::unique_ptr<FolderLock>& lock) {
  lock.reset();
  FileProblem problem = FileProblem::kNone;
  if (!Enter(Call::kLock, folder, &problem)) return problem;
  const NodePtr node = Find(folder, true);
  // A missing folder gives kNone with a null lock, so kNone alone does not mean that a lock is
  // held.
  if (node == nullptr) return FileProblem::kNone;
  if (locked_.count(node.get())) return FileProblem::kBusy;
  lock = std::make_unique<Lock>(locked_, node.get());
  return FileProblem::kNone;
}

void MemoryFileSystem::RemoveIfStale(const std::string& path) {
  FileProblem problem = FileProblem::kNone;
  // Counts and is traced as a remove, so a fault set for kRemove hits this too, and the caller is
  // not told.
  if (!Enter(Call::kRemove, path, &problem)) return;
  std::string name;
  NodePtr folder = FolderFor(path, &name);
  if (folder == nullptr || !folder->entries.count(name)) return;
  const NodePtr& node = folder->entries[name];
  // An open writer stands for a live run, whose file must stay.
  if (node->kind == Node::kFile && node->writers == 0) {
    folder->entries.erase(name);
  }
}

// Fixed steps make the names built from these numbers the same in each run of a test.
uint64_t MemoryFileSystem::RandomBits() { return random_ += 7919; }

FileProblem MemoryFileSystem::ReplaceProblem(const std::string& path) {
  FileProblem problem = FileProblem::kNone;
  if (!Enter(Call::kOther, path, &problem)) return problem;
  const NodePtr node = Find(path, true);
  return node == nullptr               ? FileProblem::kMissing
         : node->kind == Node::kFolder ? FileProblem::kFolder
                                       : FileProblem::kNone;
}

FileProblem MemoryFileSystem::FolderWriteProblem(const std::string& folder) {
  FileProblem problem = FileProblem::kNone;
  if (!Enter(Call::kOther, folder, &problem)) return problem;
  const NodePtr node = Find(folder, true);
  return node != nullptr && node->kind == Node::kFolder ? FileProblem::kNone
                                                        : FileProblem::kMissing;
}

// Follows links at the last name only, rewriting `path` at each step, also when it gives up on a
// circle and returns false. A missing path is final too, as a file may yet be made there.
bool MemoryFileSystem::FinalPath(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    const NodePtr node = Find(path, false);
    if (node == nullptr || node->kind != Node::kLink) return true;
    // A link "a/l" to "b" gives "a/b"; a target from "/" replaces the whole path.
    path = node->target[0] == '/' ? node->target
                                  : Join(FolderOf(path), node->target);
  }
  return false;
}

// "a" gives ".", "/a" gives "/" and "a/b" gives "a"; the result is never empty, which Join()
// relies on when it looks at the last character.
std::string MemoryFileSystem::FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string MemoryFileSystem::NameOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string MemoryFileSystem::Join(const std::string& folder,
                                   const std::string& name) {
  // Undoes the "." of FolderOf(), so a bare name comes back as it was and not as "./name".
  if (folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string MemoryFileSystem::RealFolder(const std::string& folder) {
  FileProblem problem = FileProblem::kNone;
  if (!Enter(Call::kOther, folder, &problem)) return std::string();
  std::string real;
  // Built from the names and the working folder without looking at the disk; an empty result means
  // that the call was refused.
  for (const std::string& part : Parts(folder)) real += "/" + part;
  return real.empty() ? "/" : real;
}

bool MemoryFileSystem::SameFolder(const std::string& a, const std::string& b) {
  FileProblem problem = FileProblem::kNone;
  if (!Enter(Call::kOther, a + " " + b, &problem)) return false;
  const NodePtr one = Find(a, true);
  // Compares nodes, so a folder reached through a link is the same one. Two missing folders are
  // not the same.
  return one != nullptr && one == Find(b, true);
}

bool MemoryFileSystem::ChangeFolder(const std::string& path) {
  FileProblem problem = FileProblem::kNone;
  if (!Enter(Call::kOther, path, &problem)) return false;
  const NodePtr node = Find(path, true);
  if (node == nullptr || node->kind != Node::kFolder) return false;
  // Kept as names, so later relative paths are walked from the root again. A failed change leaves
  // the old working folder.
  cwd_ = Parts(path);
  return true;
}

// The recorder.

class TracingFileSystem::File : public NewFile {
 public:
  // Owns the file it wraps and passes each call on after recording it, so calls that then fail are
  // in the record too, without a mark.
  File(TracingFileSystem& files, std::unique_ptr<NewFile> inner,
       std::string path)
      : files_(files), inner_(std::move(inner)), path_(std::move(path)) {}
  FileProblem Write(std::string_view data) override {
    files_.Record("write " + path_);
    return inner_->Write(data);
  }
  FileProblem TakeAccessOf(const std::string& like) override {
    files_.Record("access " + path_);
    return inner_->TakeAccessOf(like);
  }
  FileProblem Sync() override {
    files_.Record("sync " + path_);
    return inner_->Sync();
  }
  FileProblem Close() override {
    files_.Record("close " + path_);
    return inner_->Close();
  }

 private:
  TracingFileSystem& files_;
  std::unique_ptr<NewFile> inner_;
  std::string path_;
};

std::unique_ptr<ByteSource> TracingFileSystem::OpenForReading(
    const std::string& path, bool follow_links, FileProblem* why) {
  Record("open " + path);
  return inner_.OpenForReading(path, follow_links, why);
}

FileStat TracingFileSystem::Stat(const std::string& path) {
  Record("stat " + path);
  return inner_.Stat(path);
}

std::unique_ptr<NewFile> TracingFileSystem::CreateNew(const std::string& path,
                                                      FileProblem* why) {
  Record("create " + path);
  std::unique_ptr<NewFile> file = inner_.CreateNew(path, why);
  // A failed create stays null, with the reason already in `why`; wrapping it would hide the
  // failure from the caller.
  if (file == nullptr) return nullptr;
  // The wrapper is what brings the later writes, syncs and the close into the record.
  return std::make_unique<File>(*this, std::move(file), path);
}

FileProblem TracingFileSystem::Rename(const std::string& from,
                                      const std::string& to, bool replace) {
  Record("rename " + from + " " + to);
  return inner_.Rename(from, to, replace);
}

FileProblem TracingFileSystem::Link(const std::string& existing,
                                    const std::string& name) {
  Record("link " + existing + " " + name);
  return inner_.Link(existing, name);
}

FileProblem TracingFileSystem::Remove(const std::string& path) {
  Record("remove " + path);
  return inner_.Remove(path);
}

FileProblem TracingFileSystem::MakeFolder(const std::string& path) {
  Record("mkdir " + path);
  return inner_.MakeFolder(path);
}

FileProblem TracingFileSystem::RemoveFolder(const std::string& path) {
  Record("rmdir " + path);
  return inner_.RemoveFolder(path);
}

FileProblem TracingFileSystem::List(const std::string& folder,
                                    std::vector<std::string>& names) {
  Record("list " + folder);
  return inner_.List(folder, names);
}

FileProblem TracingFileSystem::SyncFolder(const std::string& folder) {
  Record("syncfolder " + folder);
  return inner_.SyncFolder(folder);
}

FileProblem TracingFileSystem::TryLockFolder(
    const std::string& folder, std::unique_ptr<FolderLock>& lock) {
  Record("lock " + folder);
  // The lock is handed over unwrapped, so the record shows the attempt but not the release.
  return inner_.TryLockFolder(folder, lock);
}

void TracingFileSystem::RemoveIfStale(const std::string& path) {
  // Recorded with the same word as Remove(), as the disk in memory does, so the record does not
  // tell the two apart.
  Record("remove " + path);
  inner_.RemoveIfStale(path);
}

FileProblem TracingFileSystem::ReplaceProblem(const std::string& path) {
  // Both questions about writing are recorded as "ask", the word the disk in memory uses for
  // Call::kOther.
  Record("ask " + path);
  return inner_.ReplaceProblem(path);
}

FileProblem TracingFileSystem::FolderWriteProblem(const std::string& folder) {
  Record("ask " + folder);
  return inner_.FolderWriteProblem(folder);
}
