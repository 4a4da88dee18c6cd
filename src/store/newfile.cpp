// Writing a new file whole, and keeping a file under a second name.

#include "store/newfile.h"

#include <memory>

#include "process.h"
#include "temporaryname.h"

namespace {

// Makes the file `name` whole from what `fill` writes into it: a temporary
// file beside it, filled, synced (where `durable`), closed and renamed into
// place, over a file of that name only where `over`. Where `on_its_own`
// (no other file of the run is named for removal meanwhile), an interrupt
// removes the temporary file.
template <typename Fill>
FileProblem MakeWhole(FileSystem& files, const std::string& name, Fill fill,
                      bool durable = true, bool over = false,
                      bool on_its_own = false) {
  const std::string temporary =
      files.Join(files.FolderOf(name),
                 TemporaryName(files.NameOf(name), files.RandomBits()));
  FileProblem problem = FileProblem::kOther;
  std::unique_ptr<NewFile> file;
  if (on_its_own) {
    CreateRemovedOnInterrupt([&] {
      file = files.CreateNew(temporary, &problem);
      return file == nullptr ? std::string() : temporary;
    });
  } else {
    file = files.CreateNew(temporary, &problem);
  }
  if (file == nullptr) return problem;
  problem = fill(*file);
  if (problem == FileProblem::kNone) problem = file->TakeAccessOf("");
  if (problem == FileProblem::kNone && durable) problem = file->Sync();
  const FileProblem closed = file->Close();
  if (problem == FileProblem::kNone) problem = closed;
  if (problem == FileProblem::kNone) {
    problem = files.Rename(temporary, name, /*replace=*/over);
  }
  if (problem != FileProblem::kNone) files.Remove(temporary);
  if (on_its_own) RemoveOnInterrupt(nullptr);
  return problem;
}

}  // namespace

FileProblem WriteNewFile(FileSystem& files, const std::string& name,
                         std::string_view data) {
  return MakeWhole(files, name,
                   [data](NewFile& file) { return file.Write(data); });
}

FileProblem WriteFileOver(FileSystem& files, const std::string& name,
                          std::string_view data, std::string_view more) {
  return MakeWhole(
      files, name,
      [data, more](NewFile& file) {
        const FileProblem problem = file.Write(data);
        return problem != FileProblem::kNone || more.empty() ? problem
                                                             : file.Write(more);
      },
      /*durable=*/false, /*over=*/true, /*on_its_own=*/true);
}

KeepResult KeepFile(FileSystem& files, const std::string& source,
                    const std::string& kept, FileProblem* why) {
  FileProblem problem = files.Link(source, kept);
  if (problem == FileProblem::kNone) return KeepResult::kLinked;
  if (problem == FileProblem::kExists) return KeepResult::kTaken;
  // No hard link here (a file system without them, another disk, too many
  // links): a copy.
  std::unique_ptr<ByteSource> in =
      files.OpenForReading(source, /*follow_links=*/true, &problem);
  if (in == nullptr) {
    if (why != nullptr) *why = problem;
    return KeepResult::kFailed;
  }
  problem = MakeWhole(files, kept, [&in](NewFile& file) {
    char buffer[64 * 1024];
    for (;;) {
      const long n = in->Read(buffer, sizeof buffer);
      if (n < 0) return FileProblem::kOther;
      if (n == 0) return FileProblem::kNone;
      const FileProblem written =
          file.Write(std::string_view(buffer, static_cast<size_t>(n)));
      if (written != FileProblem::kNone) return written;
    }
  });
  if (problem == FileProblem::kNone) return KeepResult::kCopied;
  if (problem == FileProblem::kExists) return KeepResult::kTaken;
  if (why != nullptr) *why = problem;
  return KeepResult::kFailed;
}
