#include "serial/port.h"

#include "platform/dos/runtime.h"
#include "platform/host/line/wait_sources.h"
#include "platform/pc/interrupts.h"
#include "serial/uart_driver.h"

namespace serial {

PortState Port;

namespace {

constexpr std::uint16_t FossilSignature = 0x1954;
constexpr std::uint8_t ReceiveDataReady = 0x01;  // AH of the status
constexpr std::uint8_t CarrierDetect = 0x80;     // AL of the status

bool OnFossil() {
  return Port.PortMode == PortPath::Fossil;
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

}  // namespace

void PortInitialise() {
  Port = PortState{};
  UartResetTables();
}

void PortUseFossil() {
  Port.PortMode = PortPath::Fossil;
}
void PortUseInternal() {
  Port.PortMode = PortPath::Internal;
}
void PortGetDefaultAddresses(PortAddresses& addresses) {
  addresses = PortAddresses{};
}
void PortSetAddresses(const PortAddresses& addresses) {
  for (std::uint8_t port = 1; port <= UartPortCount; ++port) {
    UartPortRecord(port)->Base = addresses.Base[port - 1];
    UartPortRecord(port)->Irq = addresses.Irq[port - 1];
  }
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
  UartCloseAll();
  Port.PortOpened = UartOpen(port_number, Port.InputBufferSize, Port.OutputBufferSize);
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
  UartSetLine(Port.PortNumber, rate_bps, 8, 'N', 1);
}

namespace {

// Every byte waits for CTS and an empty holding register, for as long as the carrier holds.
// A full line wakes the wait when it has room; CTS coming back raises no event, so while it is
// off the wait also looks again after a short while. Out of line, so that the loop sending a
// text on the FOSSIL path stays small.
[[gnu::noinline]] void SendThroughUart(std::uint8_t byte) {
  for (;;) {
    const bool cts_low = UartCtsLow(Port.PortNumber);
    if (!cts_low && !UartTransmitterBusy(Port.PortNumber)) break;
    if (!PortCarrier()) platform::Halt(0);
    platform::WaitForEvent(cts_low ? platform::WaitClock::now() + platform::ClearToSendLookInterval
                                   : platform::NoDeadline);
  }
  UartWriteByte(Port.PortNumber, byte);
}

}  // namespace

void PortSendByte(std::uint8_t byte) {
  if (OnFossil()) {
    Fossil(0x01, byte);
    return;
  }
  SendThroughUart(byte);
}

std::uint8_t PortReceiveByte() {
  if (OnFossil()) {
    if ((Fossil(0x03).AH() & ReceiveDataReady) == 0) return 0;
    return Fossil(0x02).AL();
  }
  return UartReadByte(Port.PortNumber);
}

bool PortByteWaiting() {
  if (OnFossil()) return (Fossil(0x03).AH() & ReceiveDataReady) != 0;
  const UartPort* record = UartPortRecord(Port.PortNumber);
  return record != nullptr && record->Open &&
         UartInputFree(Port.PortNumber) != record->Receive.Size;
}

bool PortCarrier() {
  if (OnFossil()) return (Fossil(0x03).AL() & CarrierDetect) != 0;
  return UartCarrier(Port.PortNumber);
}

void PortFlushOutput() {
  if (OnFossil()) {
    Fossil(0x08);
    return;
  }
  UartDrainOutput(Port.PortNumber);
}

void PortClose(std::uint8_t port_number) {
  if (OnFossil()) {
    Fossil(0x05);  // on FossilPort: the argument is not used
    return;
  }
  UartClose(port_number);
}

}  // namespace serial
