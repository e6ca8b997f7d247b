#include "platform/pc/fossil_service.h"

#include <map>
#include <optional>

#include "platform/host/line/channel.h"
#include "platform/host/loop/idle.h"

namespace platform {
namespace {

constexpr std::uint16_t Revision = 5;
constexpr std::uint16_t HighestFunction = 0x0A;
constexpr std::uint8_t DataReady = 0x01;
constexpr std::uint8_t TransmitterEmpty = 0x60;  // holding register and shift register
constexpr std::uint8_t TimedOut = 0x80;
constexpr std::uint8_t AlwaysSet = 0x08;
constexpr std::uint8_t CarrierDetect = 0x80;

// The status call must tell whether a byte is waiting, which a channel only shows by giving
// it: the byte is held here until function 02h takes it.
struct Lookahead {
  Channel* From = nullptr;
  std::optional<std::uint8_t> Byte;
};

std::map<std::uint16_t, Lookahead>& Held() {
  static std::map<std::uint16_t, Lookahead> held;
  return held;
}

int PortNumberOf(std::uint16_t port_index) {
  return port_index < 0xFF ? port_index + 1 : 0;
}

Lookahead& HeldFor(std::uint16_t port_index, Channel* channel) {
  Lookahead& held = Held()[port_index];
  if (held.From != channel) held = {channel, std::nullopt};
  return held;
}

bool ByteWaiting(std::uint16_t port_index, Channel* channel) {
  Lookahead& held = HeldFor(port_index, channel);
  std::uint8_t byte = 0;
  if (!held.Byte && channel->Read(std::span(&byte, 1)) == 1) held.Byte = byte;
  return held.Byte.has_value();
}

std::uint16_t Status(std::uint16_t port_index, Channel* channel) {
  if (channel == nullptr) return AlwaysSet;
  std::uint8_t line = 0;
  std::uint8_t modem = AlwaysSet;
  if (channel->Carrier()) modem |= CarrierDetect;
  if (ByteWaiting(port_index, channel)) line |= DataReady;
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

void Transmit(Channel& channel, std::uint8_t byte) {
  while (channel.Carrier()) {
    if (channel.ClearToSend() && channel.Write(std::span(&byte, 1)) == 1) return;
    IdleWait();
  }
}

// AL = the byte, AH = 0; AH = 80h when the carrier went before a byte came.
std::uint16_t Receive(std::uint16_t port_index, Channel& channel) {
  while (!ByteWaiting(port_index, &channel)) {
    if (!channel.Carrier()) return TimedOut << 8;
    IdleWait();
  }
  Lookahead& held = HeldFor(port_index, &channel);
  std::uint8_t byte = *held.Byte;
  held.Byte.reset();
  return byte;
}

}  // namespace

void FossilService(Registers& registers) {
  const std::uint16_t port_index = registers.DX;
  const int port_number = PortNumberOf(port_index);
  const std::uint8_t function = registers.AH();
  if (function == 0x05) {  // deinitialise: what was sent leaves; the line stays as it is
    if (Channel* channel = FindComChannel(port_number)) channel->Drain();
    return;
  }
  Channel* channel = ComChannel(port_number);
  switch (function) {
    case 0x00:
      if (channel != nullptr) SetLine(*channel, registers.AL());
      registers.AX = Status(port_index, channel);
      break;
    case 0x01:
      if (channel != nullptr) Transmit(*channel, registers.AL());
      registers.AX =
          static_cast<std::uint16_t>((Status(port_index, channel) & 0xFF00) | registers.AL());
      break;
    case 0x02:
      registers.AX = channel != nullptr ? Receive(port_index, *channel) : TimedOut << 8;
      break;
    case 0x03:
      registers.AX = Status(port_index, channel);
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
      if (channel != nullptr) channel->Drain();
      break;
    case 0x09:
      if (channel != nullptr) channel->PurgeOutput();
      break;
    case 0x0A:
      if (channel != nullptr) {
        HeldFor(port_index, channel).Byte.reset();
        channel->PurgeInput();
      }
      break;
    default:
      break;  // not offered: the registers stay as they were
  }
}

void ResetFossilService() {
  Held().clear();
}

}  // namespace platform
