// Runs the built tool as a child process with pipes for its three streams.

#include "tool_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

ScratchDir::ScratchDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "stationedit-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch directory");
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::PathOf(const std::string& name) const {
  return path_ + "/" + name;
}

void ScratchDir::Write(const std::string& name,
                       const std::string& bytes) const {
  std::ofstream file(PathOf(name), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) throw std::runtime_error("cannot write " + name);
}

std::optional<std::string> ScratchDir::Read(const std::string& name) const {
  std::ifstream file(PathOf(name), std::ios::binary);
  if (!file.is_open()) return std::nullopt;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::vector<std::string> ScratchDir::Names(const std::string& folder) const {
  std::vector<std::string> names;
  std::error_code none;
  for (const auto& entry : std::filesystem::directory_iterator(
           folder.empty() ? path_ : PathOf(folder), none)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ScratchDir::TemporaryNames() const {
  std::vector<std::string> names;
  for (const std::string& name : Names()) {
    if (name.front() == '.' &&
        name.find(".stationedit-") != std::string::npos) {
      names.push_back(name);
    }
  }
  return names;
}

std::vector<std::string> ToolCommand(
    const std::vector<std::string>& arguments) {
  const char* tool = getenv("STATIONEDIT_TOOL");
  const char* launcher = getenv("STATIONEDIT_TOOL_LAUNCHER");
  std::vector<std::string> command;
  if (tool == nullptr || *tool == '\0') {
    command = {STATIONEDIT_BINARY};
  } else if (launcher == nullptr || *launcher == '\0') {
    command = {tool};
  } else {
    command = {launcher, tool};
  }
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

namespace {

bool IsWindowsProgram(const std::string& file) {
  return file.size() > 4 && file.substr(file.size() - 4) == ".exe";
}

}  // namespace

bool ToolIsWindows() { return IsWindowsProgram(ToolCommand().back()); }

std::string NativePath(const std::string& path) {
  if (!ToolIsWindows()) return path;
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

Exec::Exec(std::vector<std::string> command) : words_(std::move(command)) {
  for (std::string& word : words_) argv_.push_back(word.data());
  argv_.push_back(nullptr);
  fixed_addresses_ =
      ToolIsWindows() && (words_.front() == ToolCommand().front() ||
                          IsWindowsProgram(words_.front()));
}

void Exec::Run() const {
  // Debian's Wine runs here without its preloader, so nothing holds the
  // Windows part of the address space before the C library's heap is
  // placed, where Linux puts a program's heap: anywhere in the gigabyte
  // above the loader. 48 MiB above it lies 0x7FFE0000, the page Windows
  // gives every process for the data it shares with the system. In about
  // one start of 5,000 the heap (132 KiB by then) reaches into that page's
  // 64 KiB, and Wine ends with status 1 before the program runs, saying
  // "failed to map the shared user data" only where its err channel is on.
  // With the addresses fixed, as `setarch -R` fixes them, the heap follows
  // the loader directly.
  if (fixed_addresses_) {
    personality(personality(0xffffffff) | ADDR_NO_RANDOMIZE);
  }
  execvp(argv_[0], argv_.data());
}

WindowsHolder::WindowsHolder(const std::string& path, Mode mode) {
  std::vector<std::string> command = ToolCommand();
  std::string& tool = command.back();
  tool = tool.substr(0, tool.rfind('/') + 1) + "hold_file.exe";
  if (mode == kFolder) command.push_back("--folder");
  if (mode == kPoll) command.push_back("--poll");
  if (mode == kPollSharingAll) command.push_back("--poll-sharing-all");
  command.push_back(NativePath(path));
  const Exec exec(std::move(command));
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    exec.Run();
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  in_ = in[1];
  std::string said;
  char buffer[64];
  ssize_t n;
  while (said.find("held") == std::string::npos &&
         (n = read(out[0], buffer, sizeof buffer)) > 0) {
    said.append(buffer, static_cast<size_t>(n));
  }
  out_ = out[0];
  if (said.find("held") != std::string::npos) {
    said_ = said.substr(said.find("held") + 4);
  } else {
    throw std::runtime_error("hold_file.exe could not hold " + path);
  }
}

WindowsHolder::~WindowsHolder() { Finish(); }

std::string WindowsHolder::Finish() {
  std::string said = std::move(said_);
  if (pid_ < 0) return said;
  close(in_);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  // Under Wine the server may keep the pipe open after the helper ended:
  // read until it has been quiet for a second.
  char buffer[256];
  pollfd out = {out_, POLLIN, 0};
  while (poll(&out, 1, 1000) > 0) {
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<size_t>(n));
  }
  close(out_);
  return said;
}

namespace {

// As a shell does for a job it starts: the ending signals take their
// default action, whatever the test runner's parent chose. No core files
// land in the scratch directory.
void DefaultSignals() {
  for (int sig :
       {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGQUIT, SIGABRT}) {
    signal(sig, SIG_DFL);
  }
  rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

// Reads the tool's output until both pipes end. Under Wine the wineserver
// keeps copies of a program's standard handles and may close them only
// later: there the reading also ends once the tool has ended and its pipes
// have been quiet for a second. Returns the wait status once it is known,
// or -1.
int Drain(pid_t pid, int out_fd, int err_fd, ToolRun& run,
          size_t output_bytes) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_count = 2;
  int status = -1;
  int quiet_ms = 0;
  while (open_count > 0) {
    int ready = poll(fds, 2, 100);
    if (ready < 0) continue;
    if (ready == 0) {
      if (!ToolIsWindows()) continue;
      if (status < 0 && waitpid(pid, &status, WNOHANG) != pid) status = -1;
      quiet_ms = status >= 0 ? quiet_ms + 100 : 0;
      if (quiet_ms >= 1000) break;
      continue;
    }
    quiet_ms = 0;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) sinks[i]->append(buffer, static_cast<size_t>(n));
      // After enough of the output its reader goes, as `head -c` does.
      if (n <= 0 || (i == 0 && run.out.size() >= output_bytes)) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  return status;
}

// Starts the tool in `dir` with the given ends of pipes as its standard
// input, output and (unless -1) error, under `limits`.
pid_t StartTool(const ScratchDir& dir, int in, int out, int err,
                RunLimits limits, const std::vector<std::string>& arguments) {
  const Exec exec(ToolCommand(arguments));
  pid_t pid = fork();
  if (pid != 0) return pid;
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  if (err >= 0) dup2(err, STDERR_FILENO);
  if (limits.unprivileged && geteuid() == 0) {
    // Root without the powers that pass over permission bits, also after
    // exec, so that a read-only file or folder is one for the tool too.
    for (int power : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      if (prctl(PR_CAPBSET_DROP, power, 0, 0, 0) != 0) _exit(126);
    }
  }
  if (chdir(dir.path().c_str()) != 0) _exit(127);
  DefaultSignals();
  if (limits.file_size != RLIM_INFINITY) {
    rlimit limit = {limits.file_size, limits.file_size};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (limits.open_files != RLIM_INFINITY) {
    rlimit limit = {limits.open_files, limits.open_files};
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  exec.Run();
  _exit(127);
}

ToolRun Run(const ScratchDir& dir, const std::string& keys, RunLimits limits,
            const std::vector<std::string>& arguments) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 ||
      pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  pid_t pid = StartTool(dir, in[0], out[1], err[1], limits, arguments);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Keys are few, so they fit in the pipe without waiting for the reader.
  signal(SIGPIPE, SIG_IGN);
  if (!keys.empty() && write(in[1], keys.data(), keys.size()) < 0) {
    // The tool may have ended before reading all its keys.
  }
  close(in[1]);
  ToolRun run;
  int status = Drain(pid, out[0], err[0], run, limits.output_bytes);
  struct rusage usage = {};
  if (status < 0) wait4(pid, &status, 0, &usage);
  run.max_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace

ToolRun RunTool(const ScratchDir& dir, const std::string& keys,
                RunLimits limits) {
  return Run(dir, keys, limits, {});
}

ToolRun RunToolWithArguments(const ScratchDir& dir, const std::string& keys,
                             const std::vector<std::string>& arguments,
                             RunLimits limits) {
  return Run(dir, keys, limits, arguments);
}

RunningTool::RunningTool(const ScratchDir& dir, const std::string& keys) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  pid_ = StartTool(dir, in[0], out[1], -1, {}, {});
  close(in[0]);
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
  fcntl(out_, F_SETFL, O_NONBLOCK);
  Send(keys);
}

void RunningTool::Send(const std::string& keys) {
  if (write(in_, keys.data(), keys.size()) !=
      static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("cannot send the keys");
  }
}

RunningTool::~RunningTool() {
  if (!ended_) KillAndWait(SIGKILL);
  close(in_);
  close(out_);
}

int RunningTool::KillAndWait(int signal) {
  kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  ended_ = true;
  ReadOutput();
  return status;
}

const std::string& RunningTool::ReadOutput() {
  char buffer[65536];
  ssize_t n;
  while ((n = read(out_, buffer, sizeof buffer)) > 0) {
    output_.append(buffer, static_cast<size_t>(n));
  }
  return output_;
}
