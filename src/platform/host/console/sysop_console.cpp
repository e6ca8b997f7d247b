#include "platform/host/console/sysop_console.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/console/keyboard.h"
#include "platform/host/console/screen_view.h"
#include "platform/host/console/terminal_mirror.h"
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
};
SysopConsole console;

// How long a terminal smaller than the screen shows, in its last row, that it shows only part.
constexpr std::chrono::seconds kSizeNoteTime{4};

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

// A terminal of unknown size is taken for one of the screen's size.
void FitTerminalSize() {
  winsize size = TerminalSize();
  console.View.SetTerminalSize(size.ws_col > 0 ? size.ws_col : TextScreen::Columns,
                               size.ws_row > 0 ? size.ws_row : TextScreen::Rows);
  if (console.View.Needed()) {
    console.Mirror.SetArea(console.View.Columns(), console.View.Rows());
    if (!console.SizeNoteGiven)
      console.SizeNoteUntil = std::chrono::steady_clock::now() + kSizeNoteTime;
    console.SizeNoteGiven = true;
  } else {
    console.Mirror.SetArea(TextScreen::Columns, TextScreen::Rows);
  }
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

bool TerminalWanted() {
  if (LocalSetting() == "none") return false;
  return !StdioIsCallerChannel() && isatty(kInputFd) == 1 && isatty(kOutputFd) == 1;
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
  if (!bytes.empty() && !WriteToDescriptor(kOutputFd, bytes)) console.Drawing = false;
}

}  // namespace

std::string LocalSettingProblem() {
  std::string_view local = LocalSetting();
  if (local.empty() || local == "none") return {};
  return std::string(LocalSettingName) + "=" + std::string(local) +
         ": unknown value (none, or unset for this terminal); this terminal is used";
}

void AttachSysopConsole() {
  if (console.Attached || !TerminalWanted()) return;
  if (tcgetattr(kInputFd, &console.SavedModes) != 0) return;
  termios raw = RawModes(console.SavedModes);
  if (tcsetattr(kInputFd, TCSADRAIN, &raw) != 0) return;
  // The screen and the keyboard exist before the exit hook, so they outlive it.
  Screen();
  SetLocalKeyboard(MakeTerminalKeyboard(kInputFd));
  if (!console.ExitHookRegistered) {
    std::atexit(RestoreSysopConsole);
    console.ExitHookRegistered = true;
  }
  WatchResizes();
  console.Attached = true;
  console.Drawing = true;
  FitTerminalSize();
  console.Mirror.Invalidate();
  RefreshSysopConsole();
}

bool RefreshSysopConsole() {
  if (!console.Attached || !console.Drawing) return false;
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
  if (console.Drawing) Draw(console.Mirror.Release(TerminalSize().ws_row));
  sigaction(SIGWINCH, &console.SavedResizeAction, nullptr);
  tcsetattr(kInputFd, TCSADRAIN, &console.SavedModes);
  SetLocalKeyboard(nullptr);
  console.Attached = false;
}

}  // namespace platform
