#include "door/input.h"

#include "door/caller_line.h"
#include "door/door_state.h"
#include "door/environment.h"
#include "door/guard.h"
#include "door/output.h"
#include "platform/dos/runtime.h"
#include "platform/host/console/keyboard.h"
#include "platform/host/loop/clock.h"
#include "platform/host/loop/event_loop.h"
#include "serial/port.h"

namespace door {
namespace {

using shared::Text;

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr char kStackSeparator = ';';

SysopChat sysop_chat = nullptr;

// The line editor shows these as "." : control characters other than backspace, tab and
// carriage return, and everything above the printable ASCII range.
bool IsReplacedInLine(std::uint8_t key) {
  if (key == 8 || key == 9 || key == 13) return false;
  return key < 32 || key >= 127;
}

}  // namespace

std::uint8_t DoorSysopKey(int function_key) {
  std::uint8_t key = 0;
  switch (function_key) {
    case 2:
      if (!Door.ChatActive) {
        Door.ChatActive = true;
        if (sysop_chat != nullptr) sysop_chat();
        Door.ChatActive = false;
        key = 3;
      }
      break;
    case 7:
      Door.TimeAdjustMinutes = static_cast<std::int16_t>(Door.TimeAdjustMinutes + 5);
      break;
    case 8:
      Door.TimeAdjustMinutes = static_cast<std::int16_t>(Door.TimeAdjustMinutes - 5);
      break;
    case 10:
      DoorEjectMessage();
      platform::Halt(0);
    default:
      break;
  }
  return key;
}

void SetSysopChat(SysopChat chat) {
  sysop_chat = chat;
}

std::uint8_t DoorLocalKey() {
  platform::Keyboard& keyboard = platform::LocalKeyboard();
  std::uint8_t key = keyboard.ReadKey();
  if (key == 0 && keyboard.KeyPressed()) {
    std::uint8_t scan = keyboard.ReadKey();
    if (scan >= platform::ScanF1 && scan <= platform::ScanF10)
      return DoorSysopKey(scan - platform::ScanF1 + 1);
    return 0;
  }
  return key;
}

std::uint8_t DoorWaitKey() {
  Door.LastKeyRemote = false;
  std::uint8_t key = 0;
  // The time left that the status line shows since this wait refreshed it.
  std::optional<std::int32_t> shown_seconds_left;
  for (;;) {
    if (!Door.LocalMode) {
      if (!serial::PortCarrier()) DoorCarrierLost();
      if (std::optional<std::uint8_t> byte = DoorRemoteKey()) {
        key = *byte;
        Door.LastKeyRemote = true;
      }
    }
    if (platform::LocalKeyboard().KeyPressed()) {
      // A sysop key consumed in the same poll must not swallow the caller's byte.
      if (std::uint8_t local_key = DoorLocalKey(); local_key != 0 || !Door.LastKeyRemote)
        key = local_key;
    }
    if (key != 0) return key;
    // The status line is refreshed, and the time limit checked, at the first poll and whenever
    // the time it shows has changed; in between the time slice is given up until a key or a
    // byte comes, or the next second when there is a clock to show.
    if (Door.StatusLineOn) {
      if (std::int32_t seconds_left = DoorSecondsLeft(); seconds_left != shown_seconds_left) {
        DoorUpdateStatus();
        shown_seconds_left = seconds_left;
      }
      platform::WaitInNextRelease(platform::NextSecondOfDay());
    } else {
      platform::WaitInNextRelease(platform::NoDeadline);
    }
    DoorReleaseTimeSlice();
  }
}

std::uint8_t DoorReadKey() {
  for (;;) {
    std::uint8_t key = DoorWaitKey();
    if (key != 14 && key != 1) return key;
  }
}

std::uint8_t DoorReadFilteredKey() {
  std::uint8_t key = DoorReadKey();
  return IsReplacedInLine(key) ? '.' : key;
}

Text TakeStackedCommand() {
  std::string_view stacked = Door.StackedInput;
  std::size_t separator = stacked.find(kStackSeparator);
  Text command(stacked.substr(0, separator));
  Door.StackedInput =
      separator == std::string_view::npos ? Text() : Text(stacked.substr(separator + 1));
  return command;
}

Text DoorReadLine() {
  Text line = TakeStackedCommand();
  if (!line.empty()) {
    DoorWrite(line);
  } else {
    for (std::uint8_t key = DoorReadFilteredKey(); key != kEnter; key = DoorReadFilteredKey()) {
      if (key == kBackspace) {
        if (!line.empty()) {
          line.RemoveLast();
          DoorWrite("\b \b");
        }
      } else if (line.size() < Text::Capacity) {
        // A key beyond the line's last place is neither kept nor shown.
        line.Append(static_cast<char>(key));
        DoorWrite(std::string_view(reinterpret_cast<const char*>(&key), 1));
      }
    }
    if (line.view().find(kStackSeparator) != std::string_view::npos) {
      Door.StackedInput = line;
      line = TakeStackedCommand();
    }
  }
  DoorWriteLine();
  return line;
}

std::int32_t DoorReadNumber() {
  return ParseDoorNumber(DoorReadLine());
}

std::int32_t ParseDoorNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hexadecimal = i < text.size() && text[i] == '$';
  if (hexadecimal) ++i;
  if (i == text.size()) return 0;  // no digits at all
  std::uint64_t value = 0;
  const std::uint64_t limit = hexadecimal ? 0xFFFFFFFFu : 2147483647u;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hexadecimal && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hexadecimal && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) return 0;
    value = value * (hexadecimal ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (value > limit) return 0;
  }
  // The sign applies to the 32-bit pattern, so $FFFFFFFF is -1 and -$FFFFFFFF is 1.
  auto pattern = static_cast<std::uint32_t>(value);
  if (negative) pattern = 0u - pattern;
  return static_cast<std::int32_t>(pattern);
}

}  // namespace door
