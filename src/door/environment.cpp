#include "door/environment.h"

#include <optional>
#include <string>
#include <string_view>

#include "door/caller_line.h"
#include "door/door_state.h"
#include "door/output.h"
#include "platform/host/loop/clock.h"
#include "platform/pc/interrupts.h"
#include "serial/port.h"

namespace door {

std::uint8_t MultitaskerKind = 0;

namespace {

constexpr std::uint8_t VideoInterrupt = 0x10;
constexpr std::uint8_t EquipmentInterrupt = 0x11;
constexpr std::uint8_t SystemInterrupt = 0x15;
constexpr std::uint8_t DosInterrupt = 0x21;
constexpr std::uint8_t MultiplexInterrupt = 0x2F;

// Set by CheckDesqviewApi; read only by DesqviewPause.
bool desqview_interface = false;

// The RIP probe waits by counting polls, not by the clock.
constexpr std::uint32_t RipSettleMs = 222;
constexpr int RipPollLimit = 666;  // the loop ends once polls exceed this
constexpr int RipByteLimit = 13;   // ... or once the bytes received exceed this
constexpr int RipReleaseEvery = 50;
constexpr std::uint32_t RipPollMs = 2;

// DESQview's get-version call hides in DOS's set-date function: the date "DESQ" is invalid, so
// plain DOS answers AL = FFh.
platform::Registers DesqviewVersionQuery() {
  platform::Registers registers;
  registers.AX = 0x2B01;
  registers.CX = 0x4445;
  registers.DX = 0x5351;
  platform::Intr(DosInterrupt, registers);
  return registers;
}

void SystemCall(std::uint16_t ax) {
  platform::Registers registers;
  registers.AX = ax;
  platform::Intr(SystemInterrupt, registers);
}

void SetCursorShape(std::uint8_t start_line, std::uint8_t end_line) {
  platform::Registers registers;
  registers.SetAH(0x01);
  registers.SetCH(start_line);
  registers.SetCL(end_line);
  platform::Intr(VideoInterrupt, registers);
}

std::string_view MultitaskerText(std::uint8_t kind) {
  switch (kind) {
    case 1:
      return "DESQview Detected";
    case 2:
      return "Windows 3.xx Detected";
    case 3:
      return "OS/2 Detected";
    case 4:
      return "Win/NT Detected";
    case 5:
      return "Dos 5.0 with Network Detected";
    case 6:
      return "Dos 5.0+ Detected";
    default:
      return "No Multiplexer Detected";
  }
}

}  // namespace

void DetectMultitasker() {
  bool desqview_found = false;
  bool windows_found = false;
  bool os2_found = false;
  bool nt_found = false;
  std::uint8_t dos_major = 0;
  std::uint8_t os2_kind = 0;
  std::uint8_t true_major = 0;

  desqview_found = DesqviewVersionQuery().AL() != 0xFF;

  if (!desqview_found) {
    platform::Registers registers;
    registers.AX = 0x1600;  // Windows enhanced-mode installation check
    platform::Intr(MultiplexInterrupt, registers);
    std::uint8_t al = registers.AL();
    windows_found = al != 0x00 && al != 0x01 && al != 0x80 && al != 0xFF;
  }

  if (!desqview_found && !windows_found) {
    platform::Registers registers;
    registers.AX = 0x3000;  // DOS version: AL major, AH minor
    platform::Intr(DosInterrupt, registers);
    dos_major = registers.AL();
    if (dos_major == 10) os2_kind = 1;
    if (dos_major == 20) os2_kind = 2;
    os2_found = os2_kind != 0;

    if (!os2_found && dos_major >= 5 && dos_major <= 9) {
      platform::Registers true_version;
      true_version.AX = 0x3306;  // true DOS version: BL major, BH minor
      platform::Intr(DosInterrupt, true_version);
      nt_found = true_version.BX == 0x3205;  // 5.50 is what Windows NT reports
      true_major = true_version.BL();
    }
  }

  if (desqview_found) {
    MultitaskerKind = 1;
  } else if (windows_found) {
    MultitaskerKind = 2;
  } else if (os2_found) {
    MultitaskerKind = 3;
  } else if (nt_found) {
    MultitaskerKind = 4;
  } else if (true_major >= 5) {
    MultitaskerKind = 5;
  } else {
    MultitaskerKind = 0;
  }
}

void CheckDesqviewApi() {
  // The version (BX) is not needed: that DESQview answers is enough.
  desqview_interface = DesqviewVersionQuery().AL() != 0xFF;
}

void DesqviewPause() {
  if (!desqview_interface) return;
  SystemCall(0x101A);  // switch to DESQview's stack
  SystemCall(0x1000);  // pause: give up the rest of the time slice
  SystemCall(0x1025);  // switch back
}

void DoorReleaseTimeSlice() {
  platform::Registers registers;
  switch (MultitaskerKind) {
    case 1:
      DesqviewPause();
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      registers.AX = 0x1680;  // release the virtual machine's time slice
      platform::Intr(0x2F, registers);
      break;
    default:
      platform::Intr(0x28, registers);  // DOS idle
      break;
  }
}

void ShowMultitasker() {
  DoorSetColour(2, 0);
  LocalWriteLine(MultitaskerText(MultitaskerKind));
  DoorReleaseTimeSlice();
}

bool DetectRip() {
  if (Door.LocalMode) return false;

  DoorSendRaw("\x1b[0;30m\r\n");  // black on black, so that no echo of the query shows
  LocalWriteLine();
  LocalWriteLine("Checking for RIP");
  DoorSendRaw("\x1b[!");
  platform::Delay(RipSettleMs);

  std::string reply;
  int polls = 0;
  int received = 0;
  do {
    ++polls;
    std::uint8_t byte = 0;
    if (!serial::PortCarrier()) DoorCarrierLost();
    if (std::optional<std::uint8_t> key = DoorRemoteKey()) {
      byte = *key;
      Door.LastKeyRemote = true;
    }
    if (byte != 0) {
      reply.push_back(static_cast<char>(byte));
      ++received;
    } else if (polls % RipReleaseEvery == 0) {
      DoorReleaseTimeSlice();
    }
    platform::Delay(RipPollMs);
  } while (polls <= RipPollLimit && received <= RipByteLimit);

  bool rip = reply.starts_with("RIP");
  if (rip) {
    LocalWriteLine("Rip Detected");
    if (DoorRemoteKey()) Door.LastKeyRemote = true;  // the byte after the reply is dropped
  }
  DoorWriteLine("");
  return rip;
}

std::uint8_t VideoAdapterKind() {
  auto ega_information = [] {
    platform::Registers registers;
    registers.SetAH(0x12);
    registers.SetBL(0x10);
    registers.SetBH(0);
    platform::Intr(VideoInterrupt, registers);
    return registers;
  };
  if (ega_information().BX != 0x0010) return ega_information().BH() == 0 ? 3 : 2;

  platform::Registers equipment;
  platform::Intr(EquipmentInterrupt, equipment);
  // Bits 4 and 5: the initial video mode; only 80x25 monochrome means a monochrome adapter.
  return ((equipment.AL() >> 4) & 0x03) == 3 ? 0 : 1;
}

std::uint8_t CharacterHeight() {
  switch (VideoAdapterKind()) {
    case 0:
      return 14;
    case 1:
      return 8;
    default: {
      platform::Registers registers;
      registers.AX = 0x1130;  // font information: CX is the bytes per character
      registers.SetBH(0);
      platform::Intr(VideoInterrupt, registers);
      return registers.CL();
    }
  }
}

void CursorOff() {
  SetCursorShape(0x20, 0x00);
}

void CursorNormal() {
  std::uint8_t height = CharacterHeight();
  SetCursorShape(static_cast<std::uint8_t>(height - 2), static_cast<std::uint8_t>(height - 1));
}

}  // namespace door
