#include "serial/port.h"

#include "platform/channel.h"

namespace serial {

PortState Port;

// Interim path until the FOSSIL service and the UART exist: straight to the port's channel.
namespace {
platform::Channel* Line() { return platform::ComChannel(Port.PortNumber); }
int held_byte = -1;  // a byte read ahead to answer PortByteWaiting
}  // namespace

void PortInitialise() { Port = PortState{}; }
void PortUseFossil() { Port.PortMode = 0; }
void PortUseInternal() { Port.PortMode = 1; }
void PortGetDefaultAddresses(PortAddresses& addresses) { addresses = PortAddresses{}; }
void PortSetAddresses(const PortAddresses&) {}
void PortOpen(std::uint8_t port_number) {
  Port.PortNumber = port_number;
  Port.PortOpened = Line() != nullptr;
}
void PortSetBaud(std::int32_t) {}
void PortSendByte(std::uint8_t byte) {
  if (platform::Channel* line = Line()) line->Write(std::span<const std::uint8_t>(&byte, 1));
}
std::uint8_t PortReceiveByte() {
  if (!PortByteWaiting()) return 0;
  auto byte = static_cast<std::uint8_t>(held_byte);
  held_byte = -1;
  return byte;
}
bool PortByteWaiting() {
  std::uint8_t byte = 0;
  platform::Channel* line = Line();
  if (held_byte < 0 && line != nullptr && line->Read(std::span<std::uint8_t>(&byte, 1)) == 1)
    held_byte = byte;
  return held_byte >= 0;
}
bool PortCarrier() {
  platform::Channel* line = Line();
  return line != nullptr && line->Carrier();
}
void PortFlushOutput() {
  if (platform::Channel* line = Line()) line->Drain();
}
void PortClose(std::uint8_t) {}

}  // namespace serial
