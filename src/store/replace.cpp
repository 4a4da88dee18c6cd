// Replacing a file safely, on any platform: the folders' locks, the sweep
// of what killed runs left, a temporary file of this run's own beside the
// old one, and the commit (write, sync, the keeper, rename, sync the
// folder) with the interrupts held off around the rename.

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "files.h"
#include "process.h"
#include "store/filesystem.h"
#include "temporaryname.h"

namespace {

// Removes the temporary files that killed runs left for `target`: only
// plain files whose name proves them the tool's own (temporaryname.h), and
// of those only what no live run holds.
void RemoveStaleTemporaries(FileSystem& files, const std::string& target) {
  const std::string folder = files.FolderOf(target);
  const std::string name = files.NameOf(target);
  std::vector<std::string> names;
  if (files.List(folder, names) != FileProblem::kNone) return;
  for (const std::string& entry : names) {
    if (IsTemporaryName(entry, name)) {
      files.RemoveIfStale(files.Join(folder, entry));
    }
  }
}

}  // namespace

struct FileReplacer::State {
  FileSystem& files = Files();
  std::string name;           // As given, for messages.
  std::string target;         // The file replaced, links followed.
  bool target_known = false;  // False for a loop of symbolic links.
  std::vector<std::unique_ptr<FolderLock>> locks;
  bool working_folder_locked = false;
  bool target_folder_locked = false;
  std::string temporary;  // Made by Prepare(), until committed.
  std::unique_ptr<NewFile> file;
  bool exists = false;
  std::unique_ptr<ReplaceKeeper> keeper;
};

FileReplacer::FileReplacer(std::string name)
    : state_(std::make_unique<State>()) {
  state_->name = name;
  state_->target = std::move(name);
  state_->target_known = state_->files.FinalPath(state_->target);
}

FileReplacer::~FileReplacer() {
  State& s = *state_;
  s.keeper.reset();  // Still under the folders' locks.
  if (!s.temporary.empty()) {
    s.file.reset();
    s.files.Remove(s.temporary);
    RemoveOnInterrupt(nullptr);
  }
}

FileProblem FileReplacer::Lock() {
  State& s = *state_;
  // Prepare() will tell what else is wrong.
  if (!s.target_known) return FileProblem::kNone;
  // The working folder first, then the target's where it is another: the
  // history lives beside STATIONS.DB, in the working folder.
  std::vector<std::string> folders = {"."};
  const std::string folder = s.files.FolderOf(s.target);
  if (folder != "." && !s.files.SameFolder(".", folder)) {
    folders.push_back(folder);
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(kBusyWaitSeconds);
  for (const std::string& each : folders) {
    std::unique_ptr<FolderLock> lock;
    for (;;) {
      const FileProblem problem = s.files.TryLockFolder(each, lock);
      if (problem != FileProblem::kBusy) {
        if (problem != FileProblem::kNone) return problem;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return problem;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (lock == nullptr) continue;
    // The first is the working folder, the last the target's.
    if (&each == &folders.front()) s.working_folder_locked = true;
    if (&each == &folders.back()) s.target_folder_locked = true;
    s.locks.push_back(std::move(lock));
  }
  return FileProblem::kNone;
}

FileProblem FileReplacer::Prepare() {
  State& s = *state_;
  if (!s.target_known) return FileProblem::kNotAFile;
  const FileStat there = s.files.Stat(s.target);
  if (there.problem != FileProblem::kNone) return there.problem;
  s.exists = there.kind != FileStat::kMissing;
  if (s.exists) {
    const FileProblem problem = s.files.ReplaceProblem(s.target);
    if (problem != FileProblem::kNone) return problem;
  }
  if (s.target_folder_locked) RemoveStaleTemporaries(s.files, s.target);
  // The name is registered only once the file is ours: a name registered
  // before could remove another run's file.
  FileProblem problem = FileProblem::kOther;
  CreateRemovedOnInterrupt([&s, &problem] {
    const std::string folder = s.files.FolderOf(s.target);
    const std::string name = s.files.NameOf(s.target);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string temporary =
          s.files.Join(folder, TemporaryName(name, s.files.RandomBits()));
      s.file = s.files.CreateNew(temporary, &problem);
      if (s.file != nullptr) {
        s.temporary = temporary;
        return temporary;
      }
      if (problem != FileProblem::kExists) break;
    }
    return std::string();
  });
  if (s.file != nullptr) return FileProblem::kNone;
  // The file is fine, so what failed is making a file in its folder.
  return problem == FileProblem::kNoPermission ? FileProblem::kFolderLocked
                                               : problem;
}

Status FileReplacer::Commit(std::string_view data) {
  State& s = *state_;
  if (s.file == nullptr) return CouldNotWrite(s.name, FileProblem::kOther);
  FileProblem problem = s.file->Write(data);
  if (problem == FileProblem::kNone) {
    problem = s.file->TakeAccessOf(s.exists ? s.target : std::string());
  }
  // An interrupt comes before the history's record and the rename, which
  // then leave nothing, or after both.
  Status kept = Status::Done();
  const bool renamed = HoldingInterrupts([&s, &data, &problem, &kept] {
    const auto keep = [&s, &problem, &kept](const auto& step) {
      if (problem == FileProblem::kNone && kept.done() && s.keeper != nullptr) {
        kept = step(*s.keeper);
      }
    };
    keep([&data](ReplaceKeeper& keeper) { return keeper.BeforeSync(data); });
    if (problem == FileProblem::kNone && kept.done()) {
      problem = s.file->Sync();
    }
    // Closed before the rename, so that the new file is never held by
    // this run under its final name (on Windows a program reading it
    // would meet a sharing violation); the folder's lock keeps other runs
    // from taking it for stale meanwhile.
    const FileProblem closed = s.file->Close();
    if (problem == FileProblem::kNone) problem = closed;
    s.file.reset();
    keep([](ReplaceKeeper& keeper) { return keeper.BeforeRename(); });
    if (problem == FileProblem::kNone && kept.done()) {
      problem = s.files.Rename(s.temporary, s.target, /*replace=*/true);
    }
    const bool done = problem == FileProblem::kNone && kept.done();
    if (!done) s.files.Remove(s.temporary);
    s.temporary.clear();
    RemoveOnInterrupt(nullptr);
    if (s.keeper != nullptr) s.keeper->AfterRename(done);
    return done;
  });
  if (!kept.done()) return kept;
  if (!renamed) return CouldNotWrite(s.name, problem);
  // The rename itself on the disk; the new content is in place either way.
  s.files.SyncFolder(s.files.FolderOf(s.target));
  return Status::Done();
}

std::string FileReplacer::ReplacedFile() const { return state_->target; }

bool FileReplacer::Locked() const { return state_->working_folder_locked; }

bool FileReplacer::Existed() const { return state_->exists; }

void FileReplacer::KeepWith(std::unique_ptr<ReplaceKeeper> keeper) {
  state_->keeper = std::move(keeper);
}

FileProblem ReplaceProblem(const std::string& name) {
  FileSystem& files = Files();
  std::string target = name;
  if (!files.FinalPath(target)) return FileProblem::kNotAFile;
  const FileStat there = files.Stat(target);
  if (there.problem != FileProblem::kNone) return there.problem;
  if (there.kind != FileStat::kMissing) {
    const FileProblem problem = files.ReplaceProblem(target);
    if (problem != FileProblem::kNone) return problem;
  }
  return files.FolderWriteProblem(files.FolderOf(target));
}
