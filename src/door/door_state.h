#pragma once
// The door session's one record of settings and state, filled by start-up and read and
// changed by the console, input, guard, exit report and environment detection.

#include <cstdint>

#include "serial/port.h"
#include "shared/counted_string.h"

namespace door {

struct ClockTime {
  std::uint16_t Hour = 0, Minute = 0, Second = 0;
};

struct DoorState {
  // Start-up: command line, node configuration and node information.
  std::uint8_t NodeNumber = 1;
  std::uint8_t ComPort = 0;
  std::int32_t BaudRate = 0;
  std::int32_t LockedBaudRate = 0;
  bool UseFossil = false;
  serial::PortAddresses Ports{};
  std::int16_t TimeLimitMinutes = 0;
  shared::CountedString<30> UserName;
  bool StatusLineOn = true;
  std::uint8_t StatusForeground = 7;
  std::uint8_t StatusBackground = 1;
  bool LocalColour = true;
  bool LocalScreenOff = false;
  bool DosMultiplexRelease = false;
  // A session without a caller: nothing is sent to or read from the serial port.
  bool LocalMode = true;
  std::uint16_t StartVideoMode = 3;
  std::uint8_t ScreenRows = 25;
  ClockTime SessionStart{};

  // Console output.
  std::uint8_t CurrentForeground = 7;
  std::uint8_t CurrentBackground = 0;
  std::uint16_t LocalForeground = 7;
  std::uint16_t LocalBackground = 0;

  // Input, guard and link.
  bool LastKeyRemote = false;
  shared::CountedString<255> StackedInput;
  bool ChatActive = false;
  std::int16_t TimeAdjustMinutes = 0;
  bool StatusRedraw = true;
  bool LinkOpen = false;
};

// The session's one instance.
extern DoorState Door;

// Colours and names shown by the door.
inline constexpr std::string_view ProgramTitle = "Duskhaven Church";

}  // namespace door
