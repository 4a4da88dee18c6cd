// The process on a POSIX system: the signal handlers that remove an
// interrupted run's temporary file and put the terminal back.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <iostream>

#include "process.h"

namespace {

// Written only with the ending signals held (see SignalsHeld), read by the
// handlers.
char g_interrupt_file[PATH_MAX];
volatile sig_atomic_t g_interrupt_file_set = 0;
char g_also_file[PATH_MAX];
volatile sig_atomic_t g_also_file_set = 0;
void (*volatile g_restore)() = nullptr;

void OnEndingSignal(int sig) {
  if (g_restore != nullptr) g_restore();
  if (g_interrupt_file_set) unlink(g_interrupt_file);
  if (g_also_file_set) unlink(g_also_file);
  // Die of the same signal, so the parent sees what ended us.
  signal(sig, SIG_DFL);
  raise(sig);
}

// The signals that end the process from outside, which a handler may meet
// at any moment (SIGABRT too: kill -ABRT, and abort() unblocks it itself),
// and those that a fault raises in the process itself.
constexpr int kOutsideSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

sigset_t OutsideSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kOutsideSignals) sigaddset(&set, sig);
  return set;
}

// Leaves alone a signal that was ignored when we started (nohup, a
// background job of a non-interactive shell).
void Handle(int sig) {
  struct sigaction old = {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = OnEndingSignal;
  action.sa_mask = OutsideSignals();
  sigaction(sig, &action, nullptr);
}

// Keeps the ending signals from running their handler while the name is
// half written.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t ending = OutsideSignals();
    sigprocmask(SIG_BLOCK, &ending, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

}  // namespace

std::vector<std::string> StartProgram(int argc, char** argv) {
  // A standard stream started closed is opened on /dev/null, read-only, so
  // that no file the tool opens later takes its number (a new sheet would
  // otherwise receive the console's lines) and a write to it still fails.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int opened = open("/dev/null", O_RDONLY);
      if (opened >= 0 && opened != fd) close(opened);
    }
  }
  std::ios::sync_with_stdio(false);
  return std::vector<std::string>(argv + 1, argv + argc);
}

void SetUpProcess() {
  static bool done = false;
  if (done) return;
  done = true;
  // A closed standard output and a file-size limit become failed writes,
  // which the conversions handle, instead of ending the process part way.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  for (int sig : kOutsideSignals) Handle(sig);
  for (int sig : kFaultSignals) Handle(sig);
}

void RestoreOnEndingSignal(void (*restore)()) {
  SignalsHeld held;
  g_restore = restore;
}

void RemoveOnInterrupt(const char* path) {
  SignalsHeld held;
  g_interrupt_file_set = 0;
  if (path == nullptr || strlen(path) >= sizeof g_interrupt_file) return;
  strcpy(g_interrupt_file, path);
  g_interrupt_file_set = 1;
}

void CreateRemovedOnInterrupt(const std::function<std::string()>& create) {
  SignalsHeld held;
  std::string name = create();
  if (!name.empty()) RemoveOnInterrupt(name.c_str());
}

namespace {

// With the ending signals held.
void NameAlsoRemoved(const char* path) {
  g_also_file_set = 0;
  if (path == nullptr || strlen(path) >= sizeof g_also_file) return;
  strcpy(g_also_file, path);
  g_also_file_set = 1;
}

}  // namespace

void AlsoRemoveOnInterrupt(const char* path) {
  SignalsHeld held;
  NameAlsoRemoved(path);
}

void CreateAlsoRemovedOnInterrupt(const std::function<std::string()>& create) {
  SignalsHeld held;
  std::string name = create();
  if (!name.empty()) NameAlsoRemoved(name.c_str());
}

bool HoldingInterrupts(const std::function<bool()>& step) {
  SignalsHeld held;
  return step();
}

std::string UserName() {
  char buffer[4096];
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 &&
      found != nullptr && found->pw_name[0] != '\0') {
    return found->pw_name;
  }
  // A user the system has no name for (a container's): its number.
  return std::to_string(geteuid());
}

std::string ComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "?";
  return name;
}
