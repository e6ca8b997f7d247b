#include "platform/host/console/sysop_console.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos/dos_path.h"
#include "platform/host/console/console_socket.h"
#include "platform/host/console/keyboard.h"
#include "platform/host/console/screen_view.h"
#include "platform/host/console/terminal_mirror.h"
#include "platform/host/console/watcher_input.h"
#include "platform/host/line/channel.h"
#include "platform/pc/text_screen.h"

namespace platform {
namespace {

constexpr int kInputFd = STDIN_FILENO;
constexpr int kOutputFd = STDOUT_FILENO;

// Plain data only, so that the exit-time restore never meets a destroyed object.
struct SysopConsole {
  bool Attached = false;
  bool Drawing = false;  // false once the terminal refused output
  bool ExitHookRegistered = false;
  termios SavedModes{};
  struct sigaction SavedResizeAction {};
  TerminalMirror Mirror;
  ScreenView View;  // used while the terminal is smaller than the screen
  bool SizeNoteGiven = false;
  std::chrono::steady_clock::time_point SizeNoteUntil{};
  bool OnSocket = false;               // the screen goes to the console socket's watcher
  WatcherInputDecoder WatcherInput;    // the watcher's keys and terminal size
  int WatcherRows = TextScreen::Rows;  // the watcher's terminal, as it last said
  int NodeNumber = 0;                  // 0 until the door names its node
};
SysopConsole console;

// How long a terminal smaller than the screen shows, in its last row, that it shows only part.
constexpr std::chrono::seconds kSizeNoteTime{4};

// Made once and never destroyed, so that the exit-time restore can still close it.
ConsoleSocket& WatchSocket() {
  static auto* socket = new ConsoleSocket;
  return *socket;
}

// Why the console socket could not be made; empty when it was, or was not asked for.
std::string& SocketProblem() {
  static auto* problem = new std::string;
  return *problem;
}

// Bytes the console socket's watcher may still be sent at the end, waited for this long.
constexpr int FinalSendWaitMs = 200;

// Where the notice on the local screen starts (column and row in the window); row 0: none.
struct NoticePlace {
  int Column = 0;
  int Row = 0;
};
NoticePlace notice;

// Set by SIGWINCH: the terminal may have dropped or moved what it showed.
volatile std::sig_atomic_t terminal_resized = 0;

void NoteResize(int) {
  terminal_resized = 1;
}

void WatchResizes() {
  struct sigaction action {};
  action.sa_handler = NoteResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &console.SavedResizeAction);
}

// The terminal's size; 0 rows and columns when it cannot be told.
winsize TerminalSize() {
  winsize size{};
  return ioctl(kOutputFd, TIOCGWINSZ, &size) == 0 ? size : winsize{};
}

// Fits the drawing to a terminal of the given size; one of unknown size (0) is taken for one of
// the screen's size.
void FitView(int columns, int rows) {
  console.View.SetTerminalSize(columns > 0 ? columns : TextScreen::Columns,
                               rows > 0 ? rows : TextScreen::Rows);
  if (console.View.Needed()) {
    console.Mirror.SetArea(console.View.Columns(), console.View.Rows());
    if (!console.SizeNoteGiven)
      console.SizeNoteUntil = std::chrono::steady_clock::now() + kSizeNoteTime;
    console.SizeNoteGiven = true;
  } else {
    console.Mirror.SetArea(TextScreen::Columns, TextScreen::Rows);
  }
}

void FitTerminalSize() {
  winsize size = TerminalSize();
  FitView(size.ws_col, size.ws_row);
}

std::string SizeNote() {
  if (std::chrono::steady_clock::now() >= console.SizeNoteUntil) return {};
  return "80x25 shows the whole screen; this " + std::to_string(console.View.Columns()) + "x" +
         std::to_string(console.View.Rows()) + " terminal shows part of it";
}

constexpr const char* LocalSettingName = "VESPERAL_LOCAL";

std::string_view LocalSetting() {
  const char* local = std::getenv(LocalSettingName);
  return local == nullptr ? std::string_view() : std::string_view(local);
}

enum class LocalSide { Terminal, None, Socket };

LocalSide LocalSideChosen() {
  if (LocalSetting() == "none") return LocalSide::None;
  if (LocalSetting() == "socket") return LocalSide::Socket;
  return LocalSide::Terminal;
}

bool TerminalWanted() {
  return LocalSideChosen() == LocalSide::Terminal && !StdioIsCallerChannel() &&
         isatty(kInputFd) == 1 && isatty(kOutputFd) == 1;
}

// Keys one at a time as typed, no echo, no signals from Ctrl-C or Ctrl-Z, no flow control;
// reads return at once. Output processing stays, for messages written to the terminal.
termios RawModes(termios modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 0;
  return modes;
}

void Draw(std::string_view bytes) {
  if (console.OnSocket) {
    WatchSocket().Send(bytes);
  } else if (!bytes.empty() && !WriteToDescriptor(kOutputFd, bytes)) {
    console.Drawing = false;
  }
}

void RegisterExitHook() {
  if (!console.ExitHookRegistered) {
    std::atexit(RestoreSysopConsole);
    console.ExitHookRegistered = true;
  }
}

// The console socket of the node; without a node (an end before start-up named it) there is
// none, and when it cannot be made the session runs headless, saying why on standard error.
void AttachWatchSocket() {
  if (console.NodeNumber == 0) return;
  std::string path = HostPath(ConsoleSocketName(console.NodeNumber));
  std::string error;
  if (!WatchSocket().Listen(path, error)) {
    SocketProblem() = std::string(LocalSettingName) + "=socket: " + path + ": " + error +
                      "; the node runs without a sysop's console";
    return;
  }
  Screen();
  RegisterExitHook();
  console.Attached = true;
  console.OnSocket = true;
  console.Drawing = false;  // until a watcher comes
}

// A watcher that came gets the whole screen and becomes the keyboard; one that left hands the
// keyboard back to nobody.
void ServeWatchSocket() {
  switch (WatchSocket().Service()) {
    case WatcherChange::Attached:
      console.WatcherInput = {};
      SetLocalKeyboard(MakeWatcherKeyboard(WatchSocket().WatcherFd(), console.WatcherInput));
      // The whole screen until the watcher tells its terminal's size.
      console.SizeNoteGiven = false;
      console.WatcherRows = TextScreen::Rows;
      FitView(TextScreen::Columns, TextScreen::Rows);
      LocalKeyboard().KeyPressed();  // takes the size the watcher sent on connecting
      console.Mirror.Invalidate();
      console.Drawing = true;
      break;
    case WatcherChange::Detached:
      SetLocalKeyboard(nullptr);
      console.Drawing = false;
      break;
    case WatcherChange::None:
      break;
  }
}

// A watcher's terminal of another size is cleared and drawn afresh, fitted to it.
void FollowWatcherSize() {
  int columns = 0, rows = 0;
  if (!console.WatcherInput.TakeSize(columns, rows)) return;
  Draw("\x1b[0m\x1b[2J");
  FitView(columns, rows);
  console.WatcherRows = rows;
  console.Mirror.Invalidate();
}

}  // namespace

std::string LocalSettingProblem() {
  std::string_view local = LocalSetting();
  if (local.empty() || local == "none" || local == "socket") return {};
  return std::string(LocalSettingName) + "=" + std::string(local) +
         ": unknown value (none, socket, or unset for this terminal); this terminal is used";
}

std::string SysopConsoleProblem() {
  return SocketProblem();
}

void SetSysopConsoleNode(int node_number) {
  console.NodeNumber = node_number;
}

void AttachSysopConsole() {
  if (console.Attached) return;
  if (LocalSideChosen() == LocalSide::Socket) {
    AttachWatchSocket();
    return;
  }
  if (!TerminalWanted()) return;
  if (tcgetattr(kInputFd, &console.SavedModes) != 0) return;
  termios raw = RawModes(console.SavedModes);
  if (tcsetattr(kInputFd, TCSADRAIN, &raw) != 0) return;
  // The screen and the keyboard exist before the exit hook, so they outlive it.
  Screen();
  SetLocalKeyboard(MakeTerminalKeyboard(kInputFd));
  RegisterExitHook();
  WatchResizes();
  console.Attached = true;
  console.Drawing = true;
  FitTerminalSize();
  console.Mirror.Invalidate();
  RefreshSysopConsole();
}

bool RefreshSysopConsole() {
  if (console.Attached && console.OnSocket) ServeWatchSocket();
  if (!console.Attached || !console.Drawing) return false;
  if (console.OnSocket) FollowWatcherSize();
  if (terminal_resized != 0) {
    // Cheap enough to draw everything again on a clean terminal.
    terminal_resized = 0;
    Draw("\x1b[0m\x1b[2J");
    FitTerminalSize();
    console.Mirror.Invalidate();
  }
  std::string update = console.View.Needed()
                           ? console.Mirror.Update(console.View.Compose(Screen(), SizeNote()))
                           : console.Mirror.Update(Screen());
  Draw(update);
  return !update.empty();
}

void ShowSysopNotice(std::string_view text) {
  AttachSysopConsole();
  TextScreen& screen = Screen();
  notice = {screen.WhereX(), screen.WhereY()};
  screen.Write(text);
  RefreshSysopConsole();
}

void ClearSysopNotice() {
  if (notice.Row == 0) return;
  TextScreen& screen = Screen();
  screen.GotoXY(notice.Column, notice.Row);
  screen.ClearToEndOfLine();
  notice = {};
  RefreshSysopConsole();
}

void RestoreSysopConsole() {
  if (!console.Attached) return;
  RefreshSysopConsole();
  if (console.OnSocket) {
    if (console.Drawing) Draw(console.Mirror.Release(console.WatcherRows));
    WatchSocket().Flush(FinalSendWaitMs);
    WatchSocket().Close();
    SetLocalKeyboard(nullptr);
    console.Attached = false;
    return;
  }
  if (console.Drawing) Draw(console.Mirror.Release(TerminalSize().ws_row));
  sigaction(SIGWINCH, &console.SavedResizeAction, nullptr);
  tcsetattr(kInputFd, TCSADRAIN, &console.SavedModes);
  SetLocalKeyboard(nullptr);
  console.Attached = false;
}

void ResetSysopConsole() {
  RestoreSysopConsole();
  const bool exit_hook_registered = console.ExitHookRegistered;
  console = SysopConsole{};
  console.ExitHookRegistered = exit_hook_registered;  // the exit hook stays registered
  notice = {};
  SocketProblem().clear();
  terminal_resized = 0;
}

}  // namespace platform
