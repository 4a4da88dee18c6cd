// Running the built stationedit in a scratch directory, as a user would.

#ifndef STATIONEDIT_TESTS_TOOL_RUNNER_H_
#define STATIONEDIT_TESTS_TOOL_RUNNER_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(const std::string& name) const;
  void Write(const std::string& name, const std::string& bytes) const;
  // The file's bytes, or nothing when it does not exist.
  std::optional<std::string> Read(const std::string& name) const;
  // The names in the directory, or in its folder `folder`, sorted; none
  // where there is no such folder.
  std::vector<std::string> Names(const std::string& folder = "") const;
  // Those of them that are temporary files of the tool's
  // (".NAME.stationedit-XXXXXX").
  std::vector<std::string> TemporaryNames() const;

 private:
  std::string path_;
};

struct ToolRun {
  std::string out;     // Everything written to standard output.
  std::string err;     // Everything written to standard error.
  int exit_code = -1;  // -1 when a signal ended the process.
  int signal = 0;
  long max_rss_kb = 0;  // The process's peak resident memory.
};

struct RunLimits {
  rlim_t file_size = RLIM_INFINITY;
  rlim_t open_files = RLIM_INFINITY;
  // Standard output is closed by its reader after this many bytes.
  size_t output_bytes = SIZE_MAX;
  // Run without the powers by which root passes over permission bits, so
  // that a read-only file or folder is one for the tool too.
  bool unprivileged = false;
};

// Whether the tests run under AddressSanitizer, whose memory figures are
// its own.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// A user other than the one who runs the tests.
inline constexpr uid_t kNobody = 65534;

// The command that starts the tool with `arguments`: the build's own binary,
// or the program named by STATIONEDIT_TOOL, started by
// STATIONEDIT_TOOL_LAUNCHER where that is set too (so the same tests drive
// stationedit.exe under "wine").
std::vector<std::string> ToolCommand(
    const std::vector<std::string>& arguments = {});

// Whether that tool is a Windows program.
bool ToolIsWindows();

// Why a test that sets a file-size limit skips for a Windows tool.
inline constexpr char kNoFileSizeLimit[] =
    "Windows has no file-size limit; its case is a full disk, which Wine "
    "cannot make without a small file system of its own";

// `path` as the tool spells a path: under Wine, a Windows path on its Z:
// drive, which holds the whole file system.
std::string NativePath(const std::string& path);

// A command line made before fork(): the child of a process with threads
// may not allocate memory. A Windows program (through the tool's launcher,
// Wine) starts with the addresses of its process fixed, so that Wine's own
// start cannot fail by the chance of where Linux puts the loader's heap.
class Exec {
 public:
  explicit Exec(std::vector<std::string> command);
  Exec(const Exec&) = delete;
  Exec& operator=(const Exec&) = delete;
  // Starts the command (execvp) in this process; returns only if it cannot.
  void Run() const;

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
  bool fixed_addresses_ = false;
};

// A program of the Windows build's that stands in for another program,
// holding a file open or a folder's lock until the object goes (see
// tests/windows/hold_file.cpp). Only for a Windows tool.
class WindowsHolder {
 public:
  enum Mode { kFile, kFolder, kPoll, kPollSharingAll };
  // Holds `path` (a path on this system) open, or with kFolder the lock of
  // its folder, or with kPoll reads it every millisecond; returns once it
  // holds. kPoll opens it as fopen() does (others may read and write it);
  // kPollSharingAll also lets others rename it.
  explicit WindowsHolder(const std::string& path, Mode mode = kFile);
  WindowsHolder(const std::string& path, bool folder)
      : WindowsHolder(path, folder ? kFolder : kFile) {}
  ~WindowsHolder();  // Lets go and waits until it has.
  // Lets go, waits, and returns what the helper said after "held".
  std::string Finish();
  WindowsHolder(const WindowsHolder&) = delete;
  WindowsHolder& operator=(const WindowsHolder&) = delete;

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string said_;  // What came with "held".
};

// Runs the tool in `dir` with `keys` on a pipe as its standard input, which
// is closed after the last key.
ToolRun RunTool(const ScratchDir& dir, const std::string& keys,
                RunLimits limits = {});

// The same with command-line arguments.
ToolRun RunToolWithArguments(const ScratchDir& dir, const std::string& keys,
                             const std::vector<std::string>& arguments,
                             RunLimits limits = {});

// The tool started in `dir` with `keys` on its standard input, which stays
// open, so that the tool waits at its menu when the keys are done.
class RunningTool {
 public:
  RunningTool(const ScratchDir& dir, const std::string& keys);
  ~RunningTool();  // Kills the tool if it still runs.
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  pid_t pid() const { return pid_; }
  // Types more keys.
  void Send(const std::string& keys);
  // Sends `signal` and waits for the tool to end; returns its wait status.
  int KillAndWait(int signal);
  // What the tool has written to standard output so far.
  const std::string& ReadOutput();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool ended_ = false;
  std::string output_;
};

#endif  // STATIONEDIT_TESTS_TOOL_RUNNER_H_
