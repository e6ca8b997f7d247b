#include "serial/port.h"

namespace serial {

PortState Port;

// Placeholders until the link exists: no caller is on the line.
void PortInitialise() { Port = PortState{}; }
void PortUseFossil() { Port.PortMode = 0; }
void PortUseInternal() { Port.PortMode = 1; }
void PortGetDefaultAddresses(PortAddresses& addresses) { addresses = PortAddresses{}; }
void PortSetAddresses(const PortAddresses&) {}
void PortOpen(std::uint8_t port_number) { Port.PortNumber = port_number; }
void PortSetBaud(std::int32_t) {}
void PortSendByte(std::uint8_t) {}
std::uint8_t PortReceiveByte() { return 0; }
bool PortByteWaiting() { return false; }
bool PortCarrier() { return true; }
void PortFlushOutput() {}
void PortClose(std::uint8_t) {}

}  // namespace serial
