// Files taken as a whole: an input read in one piece, and an output replaced
// in one piece, so that a station table is never left empty or
// half-written: the new content goes to a temporary file beside the old one
// and is renamed over it only once all of it is safely on disk.

#ifndef STATIONEDIT_WHOLEFILE_H_
#define STATIONEDIT_WHOLEFILE_H_

#include <sys/types.h>

#include <string>
#include <string_view>

// Reads the file, or its first `max_bytes` bytes, into `bytes`; false if it
// cannot be opened or read (a directory cannot).
bool ReadWholeFile(const std::string& name, std::string& bytes,
                   size_t max_bytes = std::string::npos);

class FileReplacer {
 public:
  // `name` is the file to replace. Where it is a symbolic link, the file the
  // link leads to is the one replaced, and the link stays.
  explicit FileReplacer(std::string name);
  ~FileReplacer();  // Removes the temporary file unless committed.

  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  // The output's first open: true when the file can be opened for writing,
  // or created if it is missing. Changes nothing on disk.
  bool CheckWritable();

  // Creates the temporary file beside the file (removing a stale one that
  // an earlier, killed run may have left). False if it cannot be created.
  bool OpenTemporary();

  // Writes `data` to the temporary file, flushes it to disk, gives it the
  // old file's permission bits and renames it over the file. False if any
  // step fails; the temporary file is then gone and the file is unchanged.
  bool Commit(std::string_view data);

  const std::string& temporary_name() const { return temporary_; }

 private:
  std::string target_;
  std::string temporary_;
  mode_t mode_ = 0644;
  int fd_ = -1;
};

#endif  // STATIONEDIT_WHOLEFILE_H_
