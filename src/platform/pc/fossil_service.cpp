#include "platform/pc/fossil_service.h"

#include "platform/host/line/channel.h"
#include "platform/host/line/wait_sources.h"

namespace platform {
namespace {

constexpr std::uint16_t Revision = 5;
constexpr std::uint16_t HighestFunction = 0x0A;
constexpr std::uint8_t DataReady = 0x01;
constexpr std::uint8_t TransmitterEmpty = 0x60;  // holding register and shift register
constexpr std::uint8_t TimedOut = 0x80;
constexpr std::uint8_t AlwaysSet = 0x08;
constexpr std::uint8_t CarrierDetect = 0x80;

int PortNumberOf(std::uint16_t port_index) {
  return port_index < 0xFF ? port_index + 1 : 0;
}

std::uint16_t Status(Channel* channel) {
  if (channel == nullptr) return AlwaysSet;
  std::uint8_t line = 0;
  std::uint8_t modem = AlwaysSet;
  if (channel->Carrier()) modem |= CarrierDetect;
  if (channel->ByteWaiting()) line |= DataReady;
  if (channel->ClearToSend()) line |= TransmitterEmpty;
  return static_cast<std::uint16_t>(line << 8 | modem);
}

// Line code: bits 7-5 rate, 4-3 parity, 2 stop bits, 1-0 data bits.
void SetLine(Channel& channel, std::uint8_t code) {
  static constexpr std::int32_t Rates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
  static constexpr char Parities[4] = {'N', 'O', 'N', 'E'};
  channel.SetLine(Rates[code >> 5], 5 + (code & 0x03), Parities[(code >> 3) & 0x03],
                  (code & 0x04) != 0 ? 2 : 1);
}

// The line is asked for its carrier only when it cannot take the byte: a program sends far
// more bytes than it waits. A full line wakes the wait when it has room; CTS coming back raises
// no event, so while it is off the wait looks again after a short while. Out of line.
[[gnu::noinline]] void TransmitWhenReady(Channel& channel, std::uint8_t byte) {
  while (channel.Carrier()) {
    const bool clear = channel.ClearToSend();
    if (clear && channel.WriteByte(byte)) return;
    WaitForEvent(clear ? NoDeadline : WaitClock::now() + ClearToSendLookInterval);
  }
}

void Transmit(Channel& channel, std::uint8_t byte) {
  if (!channel.SendIfClear(byte)) TransmitWhenReady(channel, byte);
}

// The status after a transmission, from what is known without looking at the line again.
std::uint16_t TransmitStatus(Channel* channel) {
  if (channel == nullptr) return AlwaysSet;
  std::uint8_t line = TransmitterEmpty;
  if (channel->InputPending()) line |= DataReady;
  return static_cast<std::uint16_t>(line << 8);
}

void Drain(Channel& channel) {
  channel.Drain(WaitClock::now() + DrainGrace);
}

// AL = the byte, AH = 0; AH = 80h when the carrier went before a byte came.
std::uint16_t Receive(Channel& channel) {
  std::uint8_t byte = 0;
  while (channel.Read(std::span(&byte, 1)) == 0) {
    if (!channel.Carrier()) return TimedOut << 8;
    WaitForEvent();
  }
  return byte;
}

// Function 01h, made for every byte a program sends: kept apart from the others so that it
// carries none of their weight.
void TransmitFunction(Registers& registers) {
  Channel* channel = ComChannel(PortNumberOf(registers.DX));
  if (channel != nullptr) Transmit(*channel, registers.AL());
  registers.AX = static_cast<std::uint16_t>(TransmitStatus(channel) | registers.AL());
}

[[gnu::noinline]] void OtherFunction(Registers& registers) {
  const int port_number = PortNumberOf(registers.DX);
  const std::uint8_t function = registers.AH();
  if (function == 0x05) {  // deinitialise: what was sent leaves; the line stays as it is
    if (Channel* channel = FindComChannel(port_number)) Drain(*channel);
    return;
  }
  Channel* channel = ComChannel(port_number);
  switch (function) {
    case 0x00:
      if (channel != nullptr) SetLine(*channel, registers.AL());
      registers.AX = Status(channel);
      break;
    case 0x02:
      registers.AX = channel != nullptr ? Receive(*channel) : TimedOut << 8;
      break;
    case 0x03:
      registers.AX = Status(channel);
      break;
    case 0x04:
      if (channel != nullptr) {
        registers.AX = FossilSignature;
        registers.BX = Revision << 8 | HighestFunction;
      }
      break;
    case 0x06:
      break;  // DTR: a host channel has none to raise or lower
    case 0x08:
      if (channel != nullptr) Drain(*channel);
      break;
    case 0x09:
      if (channel != nullptr) channel->PurgeOutput();
      break;
    case 0x0A:
      if (channel != nullptr) channel->PurgeInput();
      break;
    default:
      break;  // not offered: the registers stay as they were
  }
}

}  // namespace

void FossilService(Registers& registers) {
  if (registers.AH() == 0x01) return TransmitFunction(registers);
  OtherFunction(registers);
}

}  // namespace platform
