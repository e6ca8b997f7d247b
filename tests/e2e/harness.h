#pragma once
// The end-to-end harness: the real vesperal in a temporary LORD directory, its local side on a
// pseudo-terminal (keys typed as the sysop would) and its caller on a real line (a socket pair
// by default), both screens fed into a terminal emulator so that tests can check what the
// caller and the sysop see, cell by cell and colour by colour, as well as the bytes themselves.
//
//   e2e::DoorSession s;                      // node 1, caller on a socket pair on COM1
//   ASSERT_TRUE(s.WaitCallerText("Kell's Church"));
//   s.SendCaller("f");
//   s.SendLocal(e2e::keys::F2);
//   EXPECT_EQ(s.CallerCell(1, 2).fg, 10);
//   s.CloseCaller();
//   EXPECT_EQ(s.WaitExit(), 0);
//
// Rows and columns count from 0. Waits poll with a generous deadline and, when it passes, fail
// the test with both screens and the door's standard error in the message.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sample_lord.h"

namespace e2e {

// Where the caller's line is.
enum class CallerLine {
  SocketPair,      // VESPERAL_COM<n>=fd:3, a socket pair
  PseudoTerminal,  // VESPERAL_COM<n>=/dev/pts/N, the harness holds the master
  Stdio,           // the caller on the door's standard input and output (a pseudo-terminal)
  Telnet,          // VESPERAL_COM<n>=tcp:127.0.0.1:PORT and the real telnet program connecting
  None,            // no caller line at all (a local session)
};

// A cell of a screen. Colours are the PC's numbers as the door sets them (0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey), fg plus 8 when bold.
struct Cell {
  char32_t ch = U' ';
  int fg = 7;
  int bg = 0;
  bool bold = false;
  bool blink = false;
};

// Which way the door reaches the caller's line: line 12 of INFO.<n> "FOSSIL", or anything
// else for the door's own UART driver. The whole suite runs once on each path: the test
// runner says which in VESPERAL_E2E_PATH ("internal"; the FOSSIL path otherwise).
enum class PortPath { Fossil, Internal };
PortPath SuitePortPath();
// The exit report's closing line is written after the link is closed: only a FOSSIL still
// carries it to the caller; the door's own driver has let go of the UART by then.
bool ClosingLineReachesCaller();

// The sample directory a caller session starts from: a caller on COM1, reached on the suite's
// path.
tools::SampleLord CallerLord();

struct SessionOptions {
  // The program started: the door unless set (the installer, or a door installed by it).
  std::filesystem::path Binary = VESPERAL_BINARY;
  // A LORD directory to run in as it is; empty: a sample one is written from Lord.
  std::filesystem::path ExistingDirectory;
  // The program's current directory, relative to the LORD directory.
  std::filesystem::path WorkingDirectory = ".";
  tools::SampleLord Lord = CallerLord();
  // Runs after the sample directory is written and before the door starts.
  std::function<void(const std::filesystem::path& directory)> Prepare;
  std::vector<std::string> Arguments = {"/N1"};
  std::vector<std::pair<std::string, std::string>> Environment;
  CallerLine Caller = CallerLine::SocketPair;
  // The door asks the caller's terminal for RIP with ESC "[!". By default the harness answers
  // at once with 14 bytes that are not a RIP answer, which ends the door's wait immediately.
  bool AnswerTerminalProbe = true;
  std::string ProbeAnswer = "NO-RIP-ANSI-OK";
  // The caller's bytes are UTF-8 already (VESPERAL_CHARSET=utf8); otherwise the harness reads
  // them as code page 437, as a BBS terminal does.
  bool CallerUtf8 = false;
  // The size of the sysop's terminal.
  int LocalColumns = 80;
  int LocalRows = 25;
  // With the caller on stdio: the door's standard error is the caller's terminal as well (it
  // is a file that Stderr() reads otherwise).
  bool StderrOnCallerTerminal = false;
  std::chrono::milliseconds Timeout{10000};
  // The largest file the door may write (0: no limit), to make a disk that fills up.
  std::uint64_t FileSizeLimitBytes = 0;
};

// A free TCP port on 127.0.0.1 (bound and let go), or with `keep` the listening socket that
// holds it, so that the door finds it taken.
int TcpPort(int* keep = nullptr);
// Something listens on 127.0.0.1:port (read from the kernel's table, without connecting, so
// that the check does not itself become the door's caller).
bool Listening(int port);

// A shell command's exit code (-1 when it could not run or a signal ended it) and what it wrote
// on standard output.
struct CommandResult {
  int ExitCode = -1;
  std::string Output;
};
CommandResult RunCommand(const std::string& shell_command);

// A fresh directory (tools::MakeTemporaryDirectory), removed with everything in it at the end of
// the scope.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Keys as an xterm sends them, for SendLocal (and SendCaller).
namespace keys {
inline constexpr std::string_view F1 = "\x1bOP", F2 = "\x1bOQ", F3 = "\x1bOR", F4 = "\x1bOS",
                                  F5 = "\x1b[15~", F6 = "\x1b[17~", F7 = "\x1b[18~",
                                  F8 = "\x1b[19~", F9 = "\x1b[20~", F10 = "\x1b[21~";
inline constexpr std::string_view Up = "\x1b[A", Down = "\x1b[B", Right = "\x1b[C", Left = "\x1b[D",
                                  Enter = "\r", Escape = "\x1b", Backspace = "\x08", CtrlC = "\x03";
std::string_view Function(int n);  // F1 to F10
}  // namespace keys

class Screen;
class DoorSession;

// The lines, each ended with CR LF, as the door's text files hold them.
std::string Lines(const std::vector<std::string>& lines);
// VESPERAL/VESPERAL.ERR of the session's directory; empty when there is none.
std::string ErrorLog(const DoorSession& session);

class DoorSession {
 public:
  explicit DoorSession(SessionOptions options = {});
  ~DoorSession();
  DoorSession(const DoorSession&) = delete;
  DoorSession& operator=(const DoorSession&) = delete;

  // The host game's directory (the door's current directory).
  const std::filesystem::path& Dir() const { return directory_; }
  pid_t Pid() const { return pid_; }
  // The harness's end of the caller's line (a pseudo-terminal's master for the terminal
  // lines); -1 once CloseCaller closed it.
  int CallerFd() const { return caller_fd_; }

  void SendCaller(std::string_view bytes);
  void SendLocal(std::string_view bytes);
  // Hangs the caller up: closes the caller's end of the line (or ends the telnet client).
  void CloseCaller();

  // For a door with its console on a socket (VESPERAL_LOCAL=socket): starts `vesperal --watch
  // <node>` on a pseudo-terminal of LocalColumns x LocalRows, which then is the local side
  // (SendLocal, the local screen's texts and cells), drawn on a fresh screen.
  void AttachWatcher(int node = 1);
  // Gives the watcher's pseudo-terminal (and the local screen) another size.
  void ResizeWatcher(int columns, int rows);
  // Detaches the watcher with its key and returns its exit code (-1 when it did not end).
  int DetachWatcher();
  // The watcher's exit code once it has ended by itself, or -1.
  int WaitWatcherExit();

  // Wait until the screen shows the text somewhere (UTF-8), or the raw bytes contain it.
  bool WaitCallerText(std::string_view text);
  bool WaitLocalText(std::string_view text);
  bool WaitCallerBytes(std::string_view bytes);
  // Whether the local screen has shown the text at any moment (a later clear may have wiped it).
  bool WaitLocalShowed(std::string_view text);
  bool LocalShowed(std::string_view text);
  // Waits until the condition holds, reading both sides meanwhile.
  bool WaitUntil(const std::function<bool()>& condition, std::string_view what);

  std::string CallerRow(int row);  // UTF-8, trailing blanks removed
  Cell CallerCell(int row, int column);
  std::string CallerScreen();  // every row, one per line
  const std::string& CallerBytes();
  std::string LocalRow(int row);
  int LocalCursorRow();
  Cell LocalCell(int row, int column);
  std::string LocalScreen();
  const std::string& LocalBytes();
  std::string Stderr() const;
  // The modes of the sysop's terminal as the door found them, and as they are now.
  const termios& LocalModesAtStart() const { return local_modes_at_start_; }
  termios LocalModes() const;

  // Waits for the door to end; its exit code, or -1 when it did not end in time (then it is
  // killed and the test fails), or 128 + the signal when a signal ended it.
  int WaitExit();
  bool Running();

  // Reads what both sides have for up to timeout_ms; false once nothing more can come.
  bool Pump(int timeout_ms);

 private:
  void StartTelnetClientWhenListening();
  void Reap();
  void Fail(std::string_view what);
  void WriteAll(int fd, std::string_view bytes);
  void AnswerProbes();
  // Pumps, then the caller's or the local screen as it stands.
  Screen& CallerNow();
  Screen& LocalNow();
  // Waits until what `shown` gives holds the text; `what` says what was waited for.
  bool WaitShows(const std::function<std::string()>& shown, std::string_view text,
                 std::string_view what);

  SessionOptions options_;
  std::filesystem::path root_;
  std::filesystem::path directory_;
  pid_t pid_ = -1;
  pid_t telnet_pid_ = -1;
  pid_t watcher_pid_ = -1;
  int exit_status_ = -1;  // as waitpid gives it, once the door has ended
  bool exited_ = false;
  int caller_fd_ = -1;    // the harness's end of the caller's line
  int caller_keep_ = -1;  // a pseudo-terminal's other end, held open by the harness
  int local_fd_ = -1;
  termios local_modes_at_start_{};
  bool caller_ended_ = false;  // nothing more can come from the caller's line
  bool local_ended_ = false;
  int telnet_port_ = 0;
  std::size_t probes_answered_up_to_ = 0;
  std::unique_ptr<Screen> caller_screen_;
  std::unique_ptr<Screen> local_screen_;
};

}  // namespace e2e
