#pragma once
// The port interface: the door's one way to the caller's line, over a FOSSIL driver
// (interrupt 14h) or the door's own UART driver. Port numbers count from 1; the internal path
// serves ports 1 to 4, at the addresses and IRQs handed over with PortSetAddresses.

#include <cstdint>

namespace serial {

// Which way every operation of the interface goes, chosen once at start-up.
enum class PortPath : std::uint8_t {
  Fossil = 0,    // a FOSSIL driver, interrupt 14h
  Internal = 1,  // the door's own UART driver
};

struct PortState {
  PortPath PortMode = PortPath::Internal;
  std::uint8_t PortNumber = 1;
  std::uint16_t FossilPort = 0;
  bool PortOpened = false;
  bool FossilPreset = false;
  std::uint16_t InputBufferSize = 2048;
  std::uint16_t OutputBufferSize = 2048;
};
extern PortState Port;

struct PortAddresses {
  std::uint16_t Base[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  std::uint8_t Irq[4] = {4, 3, 4, 3};
};

// The FOSSIL line code of a rate (8 data bits, no parity, 1 stop bit).
std::uint8_t FossilLineCode(std::int32_t rate_bps);

// Program start: the state takes its initial values and the internal driver resets its tables.
void PortInitialise();

void PortUseFossil();
void PortUseInternal();
void PortGetDefaultAddresses(PortAddresses& addresses);
void PortSetAddresses(const PortAddresses& addresses);
void PortOpen(std::uint8_t port_number);
void PortSetBaud(std::int32_t rate_bps);
void PortSendByte(std::uint8_t byte);
std::uint8_t PortReceiveByte();
bool PortByteWaiting();
bool PortCarrier();
void PortFlushOutput();
void PortClose(std::uint8_t port_number);

}  // namespace serial
