#include "door/guard.h"

#include <charconv>
#include <string>

#include "door/environment.h"
#include "door/output.h"
#include "platform/dos/runtime.h"
#include "platform/host/loop/clock.h"
#include "platform/host/loop/event_loop.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/text_screen.h"
#include "serial/port.h"

namespace door {
namespace {

platform::ExitProcedure displaced_exit_procedure = nullptr;

ClockTime SystemClock() {
  platform::TimeOfDay now = platform::GetTime();
  return ClockTime{now.Hour, now.Minute, now.Second};
}

GuardClock guard_clock = SystemClock;

std::int32_t SecondsOfDay(std::int32_t hour, const ClockTime& time) {
  return hour * 3600 + time.Minute * 60 + time.Second;
}

std::int32_t ElapsedSeconds(const ClockTime& elapsed) {
  return SecondsOfDay(elapsed.Hour, elapsed);
}

constexpr std::string_view StatusLegend =
    "           F2=Chat       F7=+5Min       F8=-5Min       F10=Eject ";
constexpr std::uint16_t StatusForegroundColour = 2;  // green
constexpr std::uint16_t StatusBackgroundColour = 1;  // on blue
constexpr int TimeLeftColumn = 72;

// What a refresh changes on the local screen and puts back when it is done.
struct LocalSettings {
  int Column = 1;
  int Row = 1;
  std::uint16_t Foreground = 7;
  std::uint16_t Background = 0;
};

// Back to the session's colours and text window (rows 1 to ScreenRows - 2), the cursor where
// it was or, when that lies outside the window, at its top left.
void RestoreSessionWindow(const LocalSettings& saved) {
  platform::TextScreen& screen = platform::Screen();
  SetLocalForeground(saved.Foreground);
  SetLocalBackground(saved.Background);
  screen.SetWindow(1, 1, platform::TextScreen::Columns, Door.ScreenRows - 2);
  screen.GotoXY(saved.Column, saved.Row);
}

void DrawNameAndTitle(int status_row) {
  platform::TextScreen& screen = platform::Screen();
  screen.GotoXY(1, status_row);
  screen.ClearToEndOfLine();
  screen.Write(Door.UserName.view());
  std::string title = std::string(ProgramTitle) + " - Node " + std::to_string(Door.NodeNumber);
  screen.GotoXY(40 - static_cast<int>(title.size()) / 2, status_row);
  screen.Write(title);
}

void DrawTimeLeft(int status_row) {
  platform::TextScreen& screen = platform::Screen();
  std::int32_t left_seconds = DoorSecondsLeft();
  // Minutes, a colon and the seconds in at least two places (m:ss).
  char text[32];
  char* end = std::to_chars(text, text + sizeof text, left_seconds / 60).ptr;
  *end++ = ':';
  const std::int32_t seconds = left_seconds % 60;
  if (seconds >= 0 && seconds < 10) *end++ = '0';
  end = std::to_chars(end, text + sizeof text, seconds).ptr;
  screen.GotoXY(TimeLeftColumn, status_row);
  screen.ClearToEndOfLine();
  screen.GotoXY(TimeLeftColumn, status_row);
  screen.Write(std::string_view(text, static_cast<std::size_t>(end - text)));
}

// The legend, then blanks up to column 79: the last cell of the screen is never written, so
// the screen never scrolls.
void DrawLegend(int legend_row) {
  platform::TextScreen& screen = platform::Screen();
  screen.GotoXY(1, legend_row);
  screen.Write(StatusLegend);
  while (screen.WhereX() < platform::TextScreen::Columns) screen.Write(" ");
}

// A wait outside the key waits (a full line, a drain, a delay) cannot refresh the status line:
// it only ends the session when the time is up, looking once a second (the time of day may
// be set forward meanwhile).
platform::WaitClock::time_point GuardWait() {
  if (!Door.StatusLineOn) return platform::NoDeadline;
  if (DoorMinutesLeft() < 1) platform::Halt(0);
  return platform::NextSecondOfDay();
}

}  // namespace

ClockTime ElapsedSince(const ClockTime& now, const ClockTime& start) {
  std::int32_t now_hour = now.Hour < start.Hour ? now.Hour + 24 : now.Hour;
  std::int32_t d = SecondsOfDay(now_hour, now) - SecondsOfDay(start.Hour, start);
  // A clock set back within the same hour would give a negative time.
  if (d < 0) d = 0;
  ClockTime elapsed;
  elapsed.Hour = static_cast<std::uint16_t>(d / 3600);
  d -= (d / 3600) * 3600;
  elapsed.Minute = static_cast<std::uint16_t>(d / 60);
  d -= (d / 60) * 60;
  elapsed.Second = static_cast<std::uint16_t>(d);
  return elapsed;
}

std::int16_t DoorMinutesLeft() {
  ClockTime elapsed = ElapsedSince(guard_clock(), Door.SessionStart);
  return static_cast<std::int16_t>(Door.TimeLimitMinutes + Door.TimeAdjustMinutes -
                                   (elapsed.Hour * 60 + elapsed.Minute));
}

std::int32_t DoorSecondsLeft() {
  ClockTime elapsed = ElapsedSince(guard_clock(), Door.SessionStart);
  return (Door.TimeLimitMinutes + Door.TimeAdjustMinutes) * 60 - ElapsedSeconds(elapsed);
}

void DoorUpdateStatus() {
  platform::TextScreen& screen = platform::Screen();
  LocalSettings saved{screen.WhereX(), screen.WhereY(), Door.LocalForeground, Door.LocalBackground};
  CursorOff();
  screen.SetWindow(1, 1, platform::TextScreen::Columns, Door.ScreenRows);
  SetLocalForeground(StatusForegroundColour);
  SetLocalBackground(StatusBackgroundColour);

  const int status_row = Door.ScreenRows - 1;
  if (Door.StatusRedraw) {
    DrawNameAndTitle(status_row);
    Door.StatusRedraw = false;
  }

  if (DoorMinutesLeft() < 1) {
    // The closing line and the exit report go to the session's window in its colours, not
    // over the status rows.
    RestoreSessionWindow(saved);
    CursorNormal();
    DoorWriteLine();
    platform::Halt(0);
  }

  DrawTimeLeft(status_row);
  DrawLegend(Door.ScreenRows);
  RestoreSessionWindow(saved);
  if (!Door.LocalScreenOff) CursorNormal();
}

void DoorEjectMessage() {
  DoorWriteLine();
  DoorWriteLine();
  DoorSetColour(15, 0);
  DoorWrite("The SYSOP has terminated the game and is returning you to the BBS!");
  DoorReleaseTimeSlice();
  platform::Delay(500);
  DoorReleaseTimeSlice();
}

void DoorOpenLink() {
  serial::PortOpen(Door.ComPort);
  serial::PortSetBaud(Door.LockedBaudRate != 0 ? Door.LockedBaudRate : Door.BaudRate);
  Door.LinkOpen = true;
}

void DoorCloseLink() {
  if (Door.LinkOpen) serial::PortFlushOutput();
  // A FOSSIL driver the BBS set up stays as the BBS left it.
  if (!serial::Port.FossilPreset) serial::PortClose(Door.ComPort);
  Door.LinkOpen = false;
}

void DoorExitHandler() {
  platform::SetWaitGuard(nullptr);
  if (!Door.LocalMode) DoorCloseLink();
  platform::TextScreen& screen = platform::Screen();
  if (screen.VideoMode() != Door.StartVideoMode) screen.SetVideoMode(Door.StartVideoMode);
  CursorNormal();
  platform::ExitProc = displaced_exit_procedure;
}

void InstallDoorExitHandler() {
  displaced_exit_procedure = platform::ExitProc;
  platform::ExitProc = DoorExitHandler;
}

void InstallDoorWaitGuard() {
  platform::SetWaitGuard(GuardWait);
}

void SetGuardClock(GuardClock clock) {
  guard_clock = clock != nullptr ? clock : SystemClock;
}

}  // namespace door
