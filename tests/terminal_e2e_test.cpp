// The program on a pseudo-terminal: keys act without Enter and are not
// echoed, and the terminal's mode is the same afterwards, whichever way the
// program ends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "console.h"
#include "fixtures.h"
#include "tool_runner.h"

namespace {

// Why the POSIX terminal's tests skip for stationedit.exe, whose console
// WindowsConsoleTest tries instead.
constexpr char kPosixTerminal[] =
    "the POSIX terminal's key mode and signals; WindowsConsoleTest tries the "
    "Windows console";

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// The menu as a terminal shows it: output processing turns "\n" into CR LF.
std::string OnScreen(const std::string& text) {
  std::string screen;
  for (char c : text) {
    if (c == '\n') screen += '\r';
    screen += c;
  }
  return screen;
}

// The tool on the slave side of a new pseudo-terminal, as its session's
// controlling terminal. The test keeps the slave open so that it can read
// the terminal's mode after the tool has ended.
class PtySession {
 public:
  // With `job_control`, the tool runs in a foreground process group of its
  // own under a session leader, as under an interactive shell, so that
  // Ctrl-Z can stop it.
  PtySession(const ScratchDir& dir, bool job_control = false,
             const std::vector<std::string>& arguments = {}) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty");
    }
    tcgetattr(slave_, &before_);
    const Exec tool(ToolCommand(arguments));
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      close(master_);
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGQUIT, SIGABRT,
                      SIGPIPE, SIGXFSZ}) {
        signal(sig, SIG_DFL);
      }
      rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      if (job_control) RunAsForegroundJob(tool);
      tool.Run();
      _exit(127);
    }
  }

  ~PtySession() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  // Reads the screen until it holds `text` `times` times; false after five
  // seconds (twenty under Wine, whose console starts slowly in a new prefix).
  bool WaitFor(const std::string& text, int times = 1) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::seconds(ToolIsWindows() ? 20 : 5);
    while (Count(text) < times) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd fd = {master_, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) screen_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  // Waits until the terminal no longer waits for Enter; false after five
  // seconds.
  bool WaitForKeyMode() const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Mode().c_lflag & ICANON) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      usleep(10000);
    }
    usleep(100000);  // The console's own reading starts just after.
    return true;
  }

  // Reads what is left on the screen once the tool has ended.
  void ReadRest() {
    pollfd fd = {master_, POLLIN, 0};
    char buffer[4096];
    ssize_t n;
    while (poll(&fd, 1, 300) > 0 &&
           (n = read(master_, buffer, sizeof buffer)) > 0) {
      screen_.append(buffer, static_cast<size_t>(n));
    }
  }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }

  // Waits for the tool to end and returns its wait status.
  int Wait() {
    if (status_ >= 0) return status_;
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = status;
    return status;
  }

  // Whether the tool has ended by now.
  bool HasEnded() {
    int status = 0;
    if (status_ < 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
    }
    return status_ >= 0;
  }

  termios Mode() const {
    termios mode;
    tcgetattr(slave_, &mode);
    return mode;
  }

  const termios& ModeBefore() const { return before_; }
  const std::string& screen() const { return screen_; }
  int Count(const std::string& text) const {
    int count = 0;
    for (size_t at = screen_.find(text); at != std::string::npos;
         at = screen_.find(text, at + 1)) {
      ++count;
    }
    return count;
  }
  pid_t pid() const { return pid_; }

 private:
  // In the session leader: starts the tool in a process group of its own,
  // puts that group in the foreground and passes on how the tool ended.
  static void RunAsForegroundJob(const Exec& tool) {
    signal(SIGTTOU, SIG_IGN);
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_DFL);
      tool.Run();
      _exit(127);
    }
    setpgid(job, job);
    tcsetpgrp(0, job);
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  termios before_;
  std::string screen_;
};

void ExpectKeyMode(const termios& mode) {
  EXPECT_FALSE(mode.c_lflag & ECHO);
  EXPECT_FALSE(mode.c_lflag & ICANON);
  EXPECT_TRUE(mode.c_lflag & ISIG) << "Ctrl-C must still work";
  EXPECT_TRUE(mode.c_oflag & OPOST);
}

TEST(TerminalTest, KeyActsWithoutEnterIsNotEchoedAndTheModeIsRestored) {
  if (ToolIsWindows()) GTEST_SKIP() << kPosixTerminal;
  ScratchDir dir;
  PtySession tool(dir);
  ASSERT_TRUE(tool.WaitFor("E = Exit from Menu\r\n\r\n"));
  ExpectKeyMode(tool.Mode());
  tool.Type("xE");
  ASSERT_TRUE(tool.WaitFor("Exiting Program\r\n"));
  int status = tool.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(tool.screen(), OnScreen(kMenu) + "Exiting Program\r\n");
  EXPECT_TRUE(SameMode(tool.Mode(), tool.ModeBefore()));
}

TEST(TerminalTest, FatalStopWaitsForOneKeyAndRestoresTheMode) {
  if (ToolIsWindows()) GTEST_SKIP() << kPosixTerminal;
  ScratchDir dir;  // No STATIONS.DB: R stops.
  PtySession tool(dir);
  ASSERT_TRUE(tool.WaitFor("E = Exit from Menu\r\n\r\n"));
  tool.Type("R");
  ASSERT_TRUE(tool.WaitFor("Press any key to continue . . . "));
  ExpectKeyMode(tool.Mode());
  tool.Type("q");
  int status = tool.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_TRUE(tool.WaitFor("continue . . . \r\n"));
  EXPECT_EQ(tool.screen(),
            OnScreen(kMenu + FatalStopText(CouldNotFind("STATIONS.DB"))));
  EXPECT_TRUE(SameMode(tool.Mode(), tool.ModeBefore()));
}

// A UserId of ESC [ 2 J would clear the screen, and the reason for the
// refusal with it: on a terminal the stop shows such bytes escaped.
TEST(TerminalTest, BytesFromTheSheetAreShownEscaped) {
  if (ToolIsWindows()) GTEST_SKIP() << kPosixTerminal;
  ScratchDir dir;
  std::string sheet = EditLine(ValidSheet(), 2, {{3, "\x1b[2J"}, {6, "A"}});
  sheet = EditLine(sheet, 3, {{3, "\x1b[2J"}, {6, "A"}});
  dir.Write("STATIONS.csv", sheet);
  PtySession tool(dir);
  ASSERT_TRUE(tool.WaitFor("E = Exit from Menu\r\n\r\n"));
  tool.Type("W");
  ASSERT_TRUE(tool.WaitFor("Press any key to continue . . . "));
  tool.Type("q");
  tool.Wait();
  EXPECT_NE(tool.screen().find("ERROR duplicate UserId/Bed combination in "
                               "record 2 with record 3\r\n\\x1B[2J A "),
            std::string::npos)
      << tool.screen();
  EXPECT_EQ(tool.screen().find('\x1b'), std::string::npos);
}

// A record of the history edited to hold escape sequences in its user,
// computer and step: undo shows them escaped, as history does, and the
// terminal is neither retitled nor cleared.
TEST(TerminalTest, TextsFromTheHistoryAreShownEscaped) {
  if (ToolIsWindows()) GTEST_SKIP() << kPosixTerminal;
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  dir.Write("STATIONS.csv", EditLine(ValidSheet(), 2,
                                     {{4,
                                       "\x1b"
                                       "c"}}));
  ASSERT_EQ(RunToolWithArguments(dir, "", {"import"}).exit_code, 0);
  std::string record = *dir.Read("STATIONS.history/0001.txt");
  for (const auto& [key, hostile] :
       {std::pair<std::string, std::string>{"user: ", "\x1b]0;PWN\a"},
        {"computer: ", "\x1b[2J"},
        {"step: ",
         "\x1b"
         "c"}}) {
    const size_t at = record.find(key) + key.size();
    record.replace(at, record.find('\n', at) - at, hostile);
  }
  dir.Write("STATIONS.history/0001.txt", record);
  PtySession tool(dir, false, {"undo"});
  tool.Wait();
  tool.ReadRest();
  EXPECT_NE(tool.screen().find("Putting back STATIONS.DB as it was before "
                               "step 1 (\\x1Bc, "),
            std::string::npos)
      << tool.screen();
  EXPECT_NE(tool.screen().find(", \\x1B]0;PWN\\x07@\\x1B[2J):"),
            std::string::npos)
      << tool.screen();
  EXPECT_EQ(tool.screen().find('\x1b'), std::string::npos) << tool.screen();
  EXPECT_EQ(dir.Read("STATIONS.DB"), ValidDatabase());
}

// A bounced R runs into a stop; the second R must not close the window
// before the lines can be read.
TEST(TerminalTest, PauseWaitsForAKeyPressedAfterTheStop) {
  if (ToolIsWindows()) GTEST_SKIP() << kPosixTerminal;
  ScratchDir dir;  // No STATIONS.DB: R stops.
  PtySession tool(dir);
  ASSERT_TRUE(tool.WaitFor("E = Exit from Menu\r\n\r\n"));
  tool.Type("RR");
  ASSERT_TRUE(tool.WaitFor("Press any key to continue . . . "));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(tool.HasEnded()) << "the typed-ahead R ended the pause";
  tool.Type("q");
  const int status = tool.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

TEST(TerminalTest, EndingSignalsRestoreTheMode) {
  if (ToolIsWindows()) GTEST_SKIP() << kPosixTerminal;
  struct Case {
    const char* name;
    int signal;
    bool typed;  // Sent as a key (Ctrl-C) rather than with kill().
  };
  for (const Case& c :
       {Case{"Ctrl-C", SIGINT, true}, Case{"SIGTERM", SIGTERM, false},
        Case{"SIGHUP", SIGHUP, false}, Case{"Ctrl-\\", SIGQUIT, true},
        Case{"SIGABRT", SIGABRT, false}, Case{"SIGSEGV", SIGSEGV, false},
        Case{"SIGPIPE", SIGPIPE, false}, Case{"SIGXFSZ", SIGXFSZ, false}}) {
    ScratchDir dir;
    PtySession tool(dir);
    ASSERT_TRUE(tool.WaitFor("E = Exit from Menu\r\n\r\n")) << c.name;
    if (c.typed) {
      tool.Type(c.signal == SIGINT ? "\x03" : "\x1c");
    } else {
      kill(tool.pid(), c.signal);
    }
    if (c.signal == SIGPIPE || c.signal == SIGXFSZ) {
      // Ignored: such a write fails instead, and the menu goes on.
      tool.Type("E");
      ASSERT_TRUE(tool.WaitFor("Exiting Program\r\n")) << c.name;
      int status = tool.Wait();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    } else {
      int status = tool.Wait();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
          << c.name;
    }
    EXPECT_TRUE(SameMode(tool.Mode(), tool.ModeBefore())) << c.name;
  }
}

// F3 (ESC O R), Ctrl-F3 (ESC [ 1 ; 5 R) and keypad 5 (ESC [ E) carry the
// letters of menu keys; none of them is one. A lone Esc is ignored too, and
// an R typed ahead behind them still runs the export.
TEST(TerminalTest, FunctionAndCursorKeysAreNoMenuKeys) {
  if (ToolIsWindows()) GTEST_SKIP() << kPosixTerminal;
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  dir.Write("STATIONS.csv", "the user's edits\r\n");
  PtySession tool(dir);
  ASSERT_TRUE(tool.WaitFor("E = Exit from Menu\r\n\r\n"));
  for (const char* key : {"\x1bOR", "\x1b[1;5R", "\x1b[E", "\x1b"}) {
    tool.Type(key);
    usleep(100000);  // Each key is pressed on its own.
  }
  EXPECT_EQ(tool.screen(), OnScreen(kMenu));
  EXPECT_EQ(dir.Read("STATIONS.csv"), "the user's edits\r\n");
  tool.Type("\x1bOR\x1b[ER");  // Typed ahead: two keys, then R.
  ASSERT_TRUE(tool.WaitFor(std::string(512, '.')));
  tool.Type("E");
  ASSERT_TRUE(tool.WaitFor("Exiting Program\r\n"));
  int status = tool.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The user's edits are kept before the export replaces them.
  EXPECT_EQ(tool.screen(),
            OnScreen(std::string(kMenu) + KeptSheetLine("STATIONS.csv", 512) +
                     "Wiping the pre-existing .csv file.\n\nReading records "
                     "from STATIONS.DB file into STATIONS.csv file\n" +
                     std::string(512, '.') + kMenu + "Exiting Program\n"));
  EXPECT_EQ(dir.Read("STATIONS.csv"), ValidSheet());
}

// What a console shows as text: Wine draws its console on the terminal with
// control sequences (cursor on and off, erasing to the end of a line), a
// line's trailing blanks become such a sequence, and the row of marks wraps
// at the console's width.
std::string ScreenText(const std::string& screen) {
  std::string plain;
  for (size_t i = 0; i < screen.size(); ++i) {
    if (screen[i] == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
      i += 2;
      while (i < screen.size() && !(screen[i] >= 0x40 && screen[i] <= 0x7e))
        ++i;
    } else if (screen[i] != '\r') {
      plain += screen[i];
    }
  }
  std::string text;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == '\n') {
      if (i > 0 && plain[i - 1] == '.' && i + 1 < plain.size() &&
          plain[i + 1] == '.') {
        continue;
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    text += plain[i];
  }
  return text;
}

// stationedit.exe on a real console: Wine makes the pseudo-terminal one,
// and keys come as console input events. Insert and Shift-F4, which
// _getch() would give as 0xE0 'R' and 0x00 'W', run nothing; R and E act
// without Enter and are not echoed; Ctrl-C ends the tool as Windows ends a
// program on Ctrl-C.
// A folder's name in a message shows on the console in its own characters,
// whatever the console's code page.
TEST(WindowsConsoleTest, TextShowsInTheConsolesOwnCharacters) {
  if (!ToolIsWindows()) {
    GTEST_SKIP() << "for stationedit.exe under Wine; a POSIX terminal takes "
                    "the bytes as they are";
  }
  ScratchDir dir;
  const std::string folder =
      NativePath(dir.path()) + "\\Station \xC3\x9C \xE5\x8C\x97";
  PtySession tool(dir, false, {"-C", folder, "check"});
  tool.Wait();
  tool.ReadRest();
  EXPECT_NE(tool.screen().find("Station \xC3\x9C \xE5\x8C\x97'"),
            std::string::npos)
      << tool.screen();
}

TEST(WindowsConsoleTest, KeysActAtOnceAndExtendedKeysAreNoMenuKeys) {
  if (!ToolIsWindows()) {
    GTEST_SKIP() << "for stationedit.exe under Wine; the POSIX terminal has "
                    "the tests above";
  }
  ScratchDir dir;
  dir.Write("STATIONS.DB", ValidDatabase());
  dir.Write("STATIONS.csv", "the user's edits\r\n");
  const std::string menu = ScreenText(kMenu);
  {
    PtySession tool(dir);
    ASSERT_TRUE(tool.WaitFor("E = Exit from Menu"));
    // Wine takes the terminal out of its line mode only once the program
    // waits for its first key; until then the terminal would echo.
    ASSERT_TRUE(tool.WaitForKeyMode());
    for (const char* key : {"\x1b[2~", "\x1b[1;2S"}) {  // Insert, Shift-F4.
      tool.Type(key);
      usleep(300000);
    }
    EXPECT_EQ(dir.Read("STATIONS.csv"), "the user's edits\r\n");
    tool.Type("R");
    ASSERT_TRUE(tool.WaitFor("Menu Options", 2)) << tool.screen();
    tool.Type("E");
    ASSERT_TRUE(tool.WaitFor("Exiting Program"));
    int status = tool.Wait();
    tool.ReadRest();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The user's edits are kept before the export replaces them; the
    // console breaks that line at its 80 columns.
    std::string line = KeptSheetLine("STATIONS.csv", 512);
    line.pop_back();
    std::string kept;
    for (size_t at = 0; at < line.size(); at += 80) {
      kept += line.substr(at, 80) + "\n";
    }
    EXPECT_EQ(ScreenText(tool.screen()),
              menu + kept +
                  ScreenText("Wiping the pre-existing .csv file.\n\nReading "
                             "records from STATIONS.DB file into STATIONS.csv "
                             "file\n" +
                             std::string(512, '.') + kMenu) +
                  "Exiting Program\n");
    EXPECT_EQ(dir.Read("STATIONS.csv"), ValidSheet());
    EXPECT_TRUE(SameMode(tool.Mode(), tool.ModeBefore()));
  }
  {
    PtySession tool(dir);
    ASSERT_TRUE(tool.WaitFor("E = Exit from Menu"));
    ASSERT_TRUE(tool.WaitForKeyMode());
    tool.Type("\x03");
    int status = tool.Wait();
    tool.ReadRest();
    // STATUS_CONTROL_C_EXIT, of which a POSIX parent sees the low byte.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0x3a) << status;
    EXPECT_EQ(tool.Count("Menu Options"), 1);
    EXPECT_TRUE(SameMode(tool.Mode(), tool.ModeBefore()));
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{
                             "STATIONS.DB", "STATIONS.csv", "STATIONS.history"}));
  EXPECT_EQ(dir.Read("STATIONS.history/sheet-0001-STATIONS.csv"),
            "the user's edits\r\n");
}

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size()
             ? '?'
             : text[paren + 2];
}

// The tool is the only child of the session leader.
pid_t JobOf(pid_t leader) {
  std::ifstream children("/proc/" + std::to_string(leader) + "/task/" +
                         std::to_string(leader) + "/children");
  pid_t job = -1;
  children >> job;
  return job;
}

bool WaitForState(pid_t pid, char state) {
  for (int i = 0; i < 500; ++i) {
    if (ProcessState(pid) == state) return true;
    usleep(10000);
  }
  return false;
}

TEST(TerminalTest, CtrlZRestoresTheModeAndResumingTakesKeysAgain) {
  if (ToolIsWindows()) GTEST_SKIP() << kPosixTerminal;
  ScratchDir dir;
  PtySession tool(dir, /*job_control=*/true);
  ASSERT_TRUE(tool.WaitFor("E = Exit from Menu\r\n\r\n"));
  pid_t job = JobOf(tool.pid());
  ASSERT_GT(job, 0);
  ExpectKeyMode(tool.Mode());
  tool.Type("\x1a");
  ASSERT_TRUE(WaitForState(job, 'T')) << "the tool did not stop";
  EXPECT_TRUE(SameMode(tool.Mode(), tool.ModeBefore()));
  kill(job, SIGCONT);
  ASSERT_TRUE(WaitForState(job, 'S'));
  ExpectKeyMode(tool.Mode());
  tool.Type("e");
  ASSERT_TRUE(tool.WaitFor("Exiting Program\r\n"));
  int status = tool.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(SameMode(tool.Mode(), tool.ModeBefore()));
}

}  // namespace
