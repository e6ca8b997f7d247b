#include "serial/port.h"

#include "platform/host/line/channel.h"
#include "platform/pc/interrupts.h"

namespace serial {

PortState Port;
PortAddresses ConfiguredAddresses;

namespace {

constexpr std::uint8_t FossilPath = 0;
constexpr std::uint16_t FossilSignature = 0x1954;
constexpr std::uint8_t ReceiveDataReady = 0x01;  // AH of the status
constexpr std::uint8_t CarrierDetect = 0x80;     // AL of the status

bool OnFossil() {
  return Port.PortMode == FossilPath;
}

// One FOSSIL call on the port in use: AH = function, AL = the argument, DX = FossilPort.
platform::Registers Fossil(std::uint8_t function, std::uint8_t al = 0, std::uint16_t bx = 0) {
  platform::Registers registers;
  registers.SetAH(function);
  registers.SetAL(al);
  registers.BX = bx;
  registers.DX = Port.FossilPort;
  platform::Intr(0x14, registers);
  return registers;
}

// The internal path reaches the port's channel directly; the UART driver takes its place later.
platform::Channel* Line() {
  return platform::ComChannel(Port.PortNumber);
}
int held_byte = -1;  // internal path: a byte read ahead to answer PortByteWaiting

}  // namespace

void PortInitialise() {
  Port = PortState{};
  ConfiguredAddresses = PortAddresses{};
  held_byte = -1;
}

void PortUseFossil() {
  Port.PortMode = 0;
}
void PortUseInternal() {
  Port.PortMode = 1;
}
void PortGetDefaultAddresses(PortAddresses& addresses) {
  addresses = PortAddresses{};
}
void PortSetAddresses(const PortAddresses& addresses) {
  ConfiguredAddresses = addresses;
}

void PortOpen(std::uint8_t port_number) {
  Port.PortNumber = port_number;
  if (OnFossil()) {
    Port.FossilPort = static_cast<std::uint16_t>(port_number - 1);
    if (Port.FossilPreset) {
      Fossil(0x09);
      Fossil(0x0A);
      Port.PortOpened = true;
    } else {
      Fossil(0x05);
      Port.PortOpened = Fossil(0x04, 0, 0).AX == FossilSignature;
    }
    return;
  }
  held_byte = -1;
  Port.PortOpened = Line() != nullptr;
}

// Line code 03h (8 data bits, no parity, 1 stop bit) with the rate code in bits 7-5. The high
// rates reuse the codes of 300, 600 and 1200; any other rate gets code 000.
std::uint8_t FossilLineCode(std::int32_t rate_bps) {
  switch (rate_bps) {
    case 300:
      return 0x43;
    case 600:
      return 0x63;
    case 1200:
      return 0x83;
    case 2400:
      return 0xA3;
    case 4800:
      return 0xC3;
    case 9600:
      return 0xE3;
    case 19200:
      return 0x03;
    case 38400:
      return 0x23;
    case 57600:
      return 0x43;
    case 76800:
      return 0x63;
    case 115200:
      return 0x83;
    default:
      return 0x03;
  }
}

void PortSetBaud(std::int32_t rate_bps) {
  if (OnFossil()) {
    if (!Port.FossilPreset) Fossil(0x00, FossilLineCode(rate_bps));
    return;
  }
  if (platform::Channel* line = Line()) line->SetLine(rate_bps, 8, 'N', 1);
}

void PortSendByte(std::uint8_t byte) {
  if (OnFossil()) {
    Fossil(0x01, byte);
    return;
  }
  if (platform::Channel* line = Line()) line->Write(std::span<const std::uint8_t>(&byte, 1));
}

std::uint8_t PortReceiveByte() {
  if (OnFossil()) {
    if ((Fossil(0x03).AH() & ReceiveDataReady) == 0) return 0;
    return Fossil(0x02).AL();
  }
  if (!PortByteWaiting()) return 0;
  auto byte = static_cast<std::uint8_t>(held_byte);
  held_byte = -1;
  return byte;
}

bool PortByteWaiting() {
  if (OnFossil()) return (Fossil(0x03).AH() & ReceiveDataReady) != 0;
  std::uint8_t byte = 0;
  platform::Channel* line = Line();
  if (held_byte < 0 && line != nullptr && line->Read(std::span<std::uint8_t>(&byte, 1)) == 1)
    held_byte = byte;
  return held_byte >= 0;
}

bool PortCarrier() {
  if (OnFossil()) return (Fossil(0x03).AL() & CarrierDetect) != 0;
  platform::Channel* line = Line();
  return line != nullptr && line->Carrier();
}

void PortFlushOutput() {
  if (OnFossil()) {
    Fossil(0x08);
    return;
  }
  if (platform::Channel* line = Line()) line->Drain();
}

void PortClose(std::uint8_t port_number) {
  if (OnFossil()) {
    Fossil(0x05);  // on FossilPort: the argument is not used
    return;
  }
  (void)port_number;  // the UART driver closes the port; the channel stays for the exit path
}

}  // namespace serial
