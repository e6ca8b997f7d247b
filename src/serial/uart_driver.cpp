/*
 * Moves bytes between memory rings and the UARTs of four ports, with Uart as the shared state.
 * UartOpen hooks the IRQ, unmasks it and gives the rings their buffers; UartSetLine, called on an
 * open port, programs the line and empties both rings. UartInterruptHandler fills the receive ring
 * that UartReadByte empties, and drains the transmit ring that UartWriteByte fills. Both sides
 * change Status and the indices, so the foreground does so between DisableInterrupts and
 * EnableInterrupts. Waits happen outside such sections, since the handler is what ends them, and
 * give up when the carrier is gone.
 */
#include "serial/uart_driver.h"

#include <algorithm>
#include <cmath>

#include "platform/host/line/wait_sources.h"
#include "platform/pc/interrupt_flag.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/pic8259.h"

namespace serial {

UartTables Uart;

namespace {

using platform::In;
using platform::Out;

// Register offsets from the base.
constexpr std::uint16_t Rbr = 0, Thr = 0, Dll = 0, Ier = 1, Dlm = 1, Iir = 2, Lcr = 3, Mcr = 4,
                        Lsr = 5, Msr = 6;
constexpr std::uint8_t ReceiveLineModemInterrupts = 0x0D;
constexpr std::uint8_t TransmitInterrupt = 0x02;
// OUT2 gates the UART's interrupt line on a PC; without it no IRQ would reach the controller.
constexpr std::uint8_t DtrRtsOut2 = 0x0B;
constexpr std::uint8_t Dlab = 0x80;
constexpr std::uint8_t HoldingEmpty = 0x20;
constexpr std::uint8_t ClearToSend = 0x10;
constexpr std::uint8_t CarrierDetect = 0x80;
constexpr std::uint8_t NothingPending = 0x01;
// The identification without the FIFO bits a 16550 left with its FIFO on adds (C0h) and
// with its time-out bit (08h), which names received data still waiting.
constexpr std::uint8_t Identification = 0x06;
constexpr std::uint8_t EmptyBus = 0xFF;
constexpr std::uint8_t MasterVectorBase = 0x08, SlaveVectorBase = 0x70;
constexpr std::uint8_t IrqCount = 16;

constexpr std::uint8_t Bit(int n) {
  return static_cast<std::uint8_t>(1u << n);
}

// IRQ 4 gives 08h + 4 = 0Ch; IRQ 10 sits on the slave and gives 70h + 2 = 72h.
std::uint8_t VectorOf(std::uint8_t irq) {
  return static_cast<std::uint8_t>(irq > 7 ? SlaveVectorBase + (irq - 8) : MasterVectorBase + irq);
}

void ClearMaskBit(std::uint16_t mask_port, int bit) {
  Out(mask_port, In(mask_port) & static_cast<std::uint8_t>(~Bit(bit)));
}

void SetMaskBit(std::uint16_t mask_port, int bit) {
  Out(mask_port, In(mask_port) | Bit(bit));
}

// Reads the registers whose reading clears a pending condition.
void ClearPendingConditions(const UartPort& port) {
  In(port.Base + Msr);
  In(port.Base + Lsr);
  In(port.Base + Rbr);
  In(port.Base + Iir);
}

UartPort* OpenPort(std::uint8_t port) {
  UartPort* record = UartPortRecord(port);
  return record != nullptr && record->Open ? record : nullptr;
}

// Wraps by comparison. With Size 2048 and both indices at 0, the first byte goes to index 1 and
// the 2048th wraps to index 0; head then meets tail with the whole buffer in use, which is why
// Status has to tell full from empty.
std::uint16_t Next(const Ring& ring, std::uint16_t index) {
  return static_cast<std::uint16_t>(index + 1 == ring.Size ? 0 : index + 1);
}

void SetTransmitInterrupt(const UartPort& port, bool on) {
  std::uint8_t ier = In(port.Base + Ier);
  Out(port.Base + Ier, on ? ier | TransmitInterrupt : ier & ~TransmitInterrupt);
}

// Writing IER with the transmit interrupt off and then as it was makes a UART whose holding
// register is empty raise that interrupt again.
void KickTransmitter(const UartPort& port) {
  std::uint8_t ier = In(port.Base + Ier);
  Out(port.Base + Ier, ier & ~TransmitInterrupt);
  Out(port.Base + Ier, ier);
}

// The byte is read even when the ring is full, because the read is what clears the interrupt; it
// is then dropped and the older bytes are kept.
void ServeReceivedData(UartPort& port) {
  std::uint8_t byte = In(port.Base + Rbr);
  std::uint8_t status = port.Status;
  status &= ~PortStatus::InputEmpty;
  if ((status & PortStatus::InputFull) == 0) {
    Ring& ring = port.Receive;
    ring.Head = Next(ring, ring.Head);
    ring.Buffer[ring.Head] = byte;
    if (ring.Head == ring.Tail) status |= PortStatus::InputFull;
  }
  port.Status = status;
}

// The read acknowledges the modem change, whose value is not used. The transmit interrupt is then
// set to match the ring: on while bytes wait, off when there are none.
void ServeModemStatus(UartPort& port) {
  In(port.Base + Msr);
  SetTransmitInterrupt(port, (port.Status & PortStatus::OutputEmpty) == 0);
}

void ServeTransmitterEmpty(UartPort& port) {
  std::uint8_t status = port.Status;
  if ((status & PortStatus::OutputEmpty) == 0) {
    Ring& ring = port.Transmit;
    ring.Tail = Next(ring, ring.Tail);
    Out(port.Base + Thr, ring.Buffer[ring.Tail]);
    if (ring.Tail == ring.Head) status |= PortStatus::OutputEmpty;
  }
  status &= ~PortStatus::OutputFull;
  // Stored before ServeModemStatus, which reads port.Status to switch the transmit interrupt off
  // once the ring is empty. UartDrainOutput waits for that bit to fall.
  port.Status = status;
  ServeModemStatus(port);
}

void Serve(UartPort& port, std::uint8_t identification) {
  switch (identification) {
    case 0x06:
      In(port.Base + Lsr);  // line errors are discarded
      KickTransmitter(port);
      break;
    case 0x04:
      ServeReceivedData(port);
      KickTransmitter(port);
      break;
    case 0x02:
      ServeTransmitterEmpty(port);
      break;
    default:
      ServeModemStatus(port);
      break;
  }
}

// Ports can share an IRQ, as ports 1 and 3 do on IRQ 4 in the default addresses; closing one must
// leave the vector and the mask to the other.
bool AnotherOpenPortOnIrq(const UartPort& closing) {
  for (const UartPort& port : Uart.Ports)
    if (&port != &closing && port.Open && port.Irq == closing.Irq) return true;
  return false;
}

void HookIrq(std::uint8_t irq) {
  // The vector found before the first open of this IRQ is the one close puts back.
  platform::InterruptService previous =
      platform::SetInterruptService(VectorOf(irq), UartInterruptHandler);
  if (!Uart.SavedVectors[irq]) Uart.SavedVectors[irq] = std::move(previous);
}

void UnhookIrq(std::uint8_t irq) {
  if (!Uart.SavedVectors[irq]) return;
  platform::SetInterruptService(VectorOf(irq), std::move(*Uart.SavedVectors[irq]));
  Uart.SavedVectors[irq].reset();
}

// Waits in the event loop, so that the interrupts the wait is for are delivered. A wait on a
// line whose carrier is gone would never end: it gives up instead.
bool WaitOnLine(std::uint8_t port) {
  if (!UartCarrier(port)) return false;
  platform::WaitForEvent();
  return true;
}

}  // namespace

UartPort* UartPortRecord(std::uint8_t port) {
  if (port < 1 || port > UartPortCount) return nullptr;
  return &Uart.Ports[port - 1];
}

void UartResetTables() {
  for (UartPort& port : Uart.Ports) {
    std::uint16_t base = port.Base;
    std::uint8_t irq = port.Irq;
    port = UartPort{};
    // The address table is PortSetAddresses's to fill; it survives the reset.
    port.Base = base;
    port.Irq = irq;
  }
  Uart.SlaveHooked = false;
}

bool UartOpen(std::uint8_t port, std::uint16_t receive_size, std::uint16_t transmit_size) {
  Uart.IrqOnSlave = false;
  Uart.SlaveHooked = false;
  UartPort* record = UartPortRecord(port);
  if (record == nullptr || record->Open || receive_size == 0 || transmit_size == 0) return false;
  platform::DisableInterrupts();
  const std::uint16_t base = record->Base;
  Uart.SavedIer = In(base + Ier);
  Out(base + Ier, ReceiveLineModemInterrupts);
  ClearPendingConditions(*record);
  const std::uint8_t irq = record->Irq;
  if (irq >= IrqCount) {
    // No such line: nothing is hooked, and the port hears nothing, as on a wrongly set card.
  } else if (irq > 7) {
    HookIrq(irq);
    Uart.IrqOnSlave = true;
    Uart.SlaveHooked = true;
    ClearMaskBit(platform::MasterPicMask, platform::CascadeLine);
    ClearMaskBit(platform::SlavePicMask, irq - 8);
  } else {
    HookIrq(irq);
    ClearMaskBit(platform::MasterPicMask, irq);
  }
  Out(base + Mcr, DtrRtsOut2);
  // The handler skips closed ports and stores into the buffers of open ones, so the rings get
  // their size and storage before Open is set, with interrupts still off.
  record->Receive.Size = receive_size;
  record->Receive.Buffer.assign(receive_size, 0);
  record->Transmit.Size = transmit_size;
  record->Transmit.Buffer.assign(transmit_size, 0);
  record->Open = true;
  platform::EnableInterrupts();
  return true;
}

void UartClose(std::uint8_t port) {
  UartPort* record = OpenPort(port);
  if (record == nullptr) return;
  platform::DisableInterrupts();
  Out(record->Base + Ier, Uart.SavedIer);
  record->Open = false;
  const std::uint8_t irq = record->Irq;
  if (irq < IrqCount && !AnotherOpenPortOnIrq(*record)) {
    // The cascade line stays open: other devices on the slave may need it.
    if (irq > 7) {
      SetMaskBit(platform::SlavePicMask, irq - 8);
    } else {
      SetMaskBit(platform::MasterPicMask, irq);
    }
    // The line is masked by now, so it cannot call the earlier vector while that is being put
    // back.
    UnhookIrq(irq);
  }
  ClearPendingConditions(*record);
  record->Receive.Buffer = {};
  record->Transmit.Buffer = {};
  platform::EnableInterrupts();
}

void UartCloseAll() {
  for (std::uint8_t port = 1; port <= UartPortCount; ++port) UartClose(port);
}

// Equals 115200 / rate after clamping: 9600 gives 2304 / 192 = 12, and 300 gives 2304 / 6 = 384. A
// fraction is rounded: 76800 gives 1.5 and so 2.
std::uint16_t UartDivisor(std::int32_t rate_bps) {
  const std::int32_t clamped = std::clamp<std::int32_t>(rate_bps, 300, 115200);
  return static_cast<std::uint16_t>(std::lround(2304.0 / (clamped / 50.0)));
}

// Joins three independent fields: 7 data bits, 'E' and 1 stop bit give 18h | 00h | 02h = 1Ah. An
// unknown parity letter means none, a length outside 5 to 8 means 8 bits, and a stop count other
// than 2 means 1.
std::uint8_t UartLineControl(std::uint8_t data_bits, char parity, std::uint8_t stop_bits) {
  std::uint8_t parity_bits = 0x00;
  switch (parity) {
    case 'E':
    case 'e':
      parity_bits = 0x18;
      break;
    case 'O':
    case 'o':
      parity_bits = 0x08;
      break;
    case 'M':
    case 'm':
      parity_bits = 0x28;
      break;
    case 'S':
    case 's':
      parity_bits = 0x38;
      break;
    default:
      break;
  }
  const std::uint8_t stop_bit = stop_bits == 2 ? 0x04 : 0x00;
  const std::uint8_t length_bits =
      data_bits >= 5 && data_bits <= 8 ? static_cast<std::uint8_t>(data_bits - 5) : 0x03;
  return static_cast<std::uint8_t>(parity_bits | stop_bit | length_bits);
}

void UartSetLine(std::uint8_t port, std::int32_t rate_bps, std::uint8_t data_bits, char parity,
                 std::uint8_t stop_bits) {
  UartPort* record = OpenPort(port);
  if (record == nullptr) return;
  platform::DisableInterrupts();
  const std::uint16_t base = record->Base;
  const std::uint16_t divisor = UartDivisor(rate_bps);
  In(base + Lsr);
  In(base + Rbr);
  Out(base + Lcr, UartLineControl(data_bits, parity, stop_bits));
  // While the latch bit is set, offsets 0 and 1 reach the divisor instead of the data and
  // interrupt enable registers, so it is on for just these two writes. A divisor of 384 = 0180h
  // goes out as 80h and 01h.
  Out(base + Lcr, In(base + Lcr) | Dlab);
  Out(base + Dll, static_cast<std::uint8_t>(divisor));
  Out(base + Dlm, static_cast<std::uint8_t>(divisor >> 8));
  Out(base + Lcr, In(base + Lcr) & ~Dlab);
  ClearPendingConditions(*record);
  Out(base + Mcr, DtrRtsOut2);
  UartPurge(port, 'B');
  Out(platform::MasterPicCommand, platform::NonSpecificEoi);
  if (Uart.IrqOnSlave) Out(platform::SlavePicCommand, platform::NonSpecificEoi);
  platform::EnableInterrupts();
}

// 'I' empties the receive ring, 'O' the transmit ring and 'B' both, in upper or lower case;
// another letter changes neither. Queued bytes are discarded, not sent.
void UartPurge(std::uint8_t port, char selector) {
  UartPort* record = OpenPort(port);
  if (record == nullptr) return;
  const bool input = selector == 'I' || selector == 'i' || selector == 'B' || selector == 'b';
  const bool output = selector == 'O' || selector == 'o' || selector == 'B' || selector == 'b';
  platform::DisableInterrupts();
  if (input) {
    record->Receive.Head = record->Receive.Tail = 0;
    record->Status &= ~PortStatus::InputFull;
    record->Status |= PortStatus::InputEmpty;
    ClearPendingConditions(*record);
  }
  if (output) {
    record->Transmit.Head = record->Transmit.Tail = 0;
    record->Status &= ~PortStatus::OutputFull;
    record->Status |= PortStatus::OutputEmpty;
    In(record->Base + Iir);
    In(record->Base + Msr);
    In(record->Base + Lsr);
  }
  platform::EnableInterrupts();
}

std::uint16_t UartInputFree(std::uint8_t port) {
  UartPort* record = OpenPort(port);
  if (record == nullptr) return 0;
  const Ring& ring = record->Receive;
  // Adding Size keeps the difference from going negative after a wrap: Head 3, Tail 2046 and Size
  // 2048 give 5 held. Size is not 0 here, because UartOpen refuses that. A full ring also gives 0,
  // which the next line corrects from the flag.
  std::uint16_t held = static_cast<std::uint16_t>((ring.Head + ring.Size - ring.Tail) % ring.Size);
  if (ring.Head == ring.Tail && (record->Status & PortStatus::InputFull) != 0) held = ring.Size;
  return static_cast<std::uint16_t>(ring.Size - held);
}

// Returns when the last byte has been handed to the UART, which may still be shifting it out, or
// earlier, with bytes still queued, when the carrier is lost.
void UartDrainOutput(std::uint8_t port) {
  UartPort* record = OpenPort(port);
  if (record == nullptr) return;
  while ((record->Status & PortStatus::OutputEmpty) == 0 ||
         (In(record->Base + Ier) & TransmitInterrupt) != 0) {
    if (!WaitOnLine(port)) return;
  }
}

// Answers 0 for an empty ring as well as for a received zero byte; UartInputFree can tell the two
// apart beforehand.
std::uint8_t UartReadByte(std::uint8_t port) {
  UartPort* record = OpenPort(port);
  if (record == nullptr) return 0;
  platform::DisableInterrupts();
  std::uint8_t byte = 0;
  if ((record->Status & PortStatus::InputEmpty) == 0) {
    Ring& ring = record->Receive;
    ring.Tail = Next(ring, ring.Tail);
    byte = ring.Buffer[ring.Tail];
    record->Status &= ~PortStatus::InputFull;
    if (ring.Tail == ring.Head) record->Status |= PortStatus::InputEmpty;
  }
  platform::EnableInterrupts();
  return byte;
}

void UartWriteByte(std::uint8_t port, std::uint8_t byte) {
  UartPort* record = OpenPort(port);
  if (record == nullptr) return;
  while ((record->Status & PortStatus::OutputFull) != 0) {
    if (!WaitOnLine(port)) return;  // the byte would never leave
  }
  platform::DisableInterrupts();
  std::uint8_t status = record->Status;
  Ring& ring = record->Transmit;
  ring.Head = Next(ring, ring.Head);
  ring.Buffer[ring.Head] = byte;
  if (ring.Head == ring.Tail) status |= PortStatus::OutputFull;
  status &= ~PortStatus::OutputEmpty;
  // An empty holding register raises the interrupt at once, which starts an idle transmitter. With
  // interrupts off, the handler runs only after the new Status is stored.
  SetTransmitInterrupt(*record, true);
  record->Status = status;
  platform::EnableInterrupts();
}

bool UartCtsLow(std::uint8_t port) {
  const UartPort* record = UartPortRecord(port);
  return record != nullptr && (In(record->Base + Msr) & ClearToSend) == 0;
}

bool UartTransmitterBusy(std::uint8_t port) {
  const UartPort* record = UartPortRecord(port);
  return record != nullptr && (In(record->Base + Lsr) & HoldingEmpty) == 0;
}

bool UartCarrier(std::uint8_t port) {
  const UartPort* record = UartPortRecord(port);
  if (record == nullptr) return false;
  // An address where no UART answers reads FFh; a UART's MSR shows that only when all four
  // modem lines changed at once. Such a port has no carrier.
  const std::uint8_t msr = In(record->Base + Msr);
  return (msr & CarrierDetect) != 0 && msr != EmptyBus;
}

// Serves one condition at a time and leaves only after a pass in which no open port has one
// pending. An edge-triggered 8259 needs the request line to fall before it sees a new interrupt,
// so a condition left behind could block the IRQ.
void UartInterruptHandler(platform::Registers& registers) {
  (void)registers;
  for (auto port = Uart.Ports.begin(); port != Uart.Ports.end();) {
    if (port->Open) {
      const std::uint8_t iir = In(port->Base + Iir);
      if ((iir & NothingPending) == 0) {
        Serve(*port, iir & Identification);
        port = Uart.Ports.begin();  // scan again from port 1
        continue;
      }
    }
    ++port;
  }
  Out(platform::MasterPicCommand, platform::NonSpecificEoi);
  // IRQs 8 to 15 pass through both controllers, and each needs its own end of interrupt.
  if (Uart.SlaveHooked) Out(platform::SlavePicCommand, platform::NonSpecificEoi);
}

}  // namespace serial
