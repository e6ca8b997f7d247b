#pragma once
// An 8250/16450 UART whose line side is a host channel. Registers, as offsets from the base:
// 0 RBR (read) / THR (write), DLL with DLAB; 1 IER, DLM with DLAB; 2 IIR; 3 LCR; 4 MCR; 5 LSR;
// 6 MSR; 7 scratch. A byte written to THR goes to the channel; while the channel takes no more
// THR stays busy (LSR 20h clear), and each look at LSR or service offers the byte again. Received
// bytes come one at a time into RBR (Receive); a byte that arrives while RBR is still unread
// overruns it. MSR shows the channel's carrier as DCD (and DSR) and its clear-to-send as CTS, with
// the change bits. DLAB cleared after a change of the divisor or the line control sets the
// channel's line. The interrupt line is raised while an enabled cause is pending and MCR's OUT2 is
// on, and the UART drives it as soon as a register access or the line changes it; IIR names the
// cause of highest priority: line status 6, received data 4, transmitter holding register empty
// 2, modem status 0.
//
// The door's own driver makes about a dozen register accesses for every byte it sends, so the
// registers are read and written inline, and the state an access looks at is kept small.

#include <array>
#include <cstdint>

#include "platform/host/line/channel.h"
#include "platform/pc/pic8259.h"

namespace platform {

// The machine's four serial ports, COM1 to COM4, at 3F8h/IRQ 4, 2F8h/IRQ 3, 3E8h/IRQ 4 and
// 2E8h/IRQ 3. The ports that share an IRQ (COM1 and COM3, COM2 and COM4) drive it together.
inline constexpr int ComUartCount = 4;
inline constexpr std::uint16_t ComUartBase[ComUartCount] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
inline constexpr int ComUartIrq[ComUartCount] = {4, 3, 4, 3};
inline constexpr std::uint16_t UartRegisterCount = 8;
static_assert(ComUartIrq[0] == ComUartIrq[2] && ComUartIrq[1] == ComUartIrq[3]);
static_assert(ComUartIrq[0] < 8 && ComUartIrq[1] < 8, "every COM IRQ is on the master");

class Uart8250 {
 public:
  static constexpr std::uint8_t DataReady = 0x01, Overrun = 0x02, HoldingEmpty = 0x20,
                                TransmitterEmpty = 0x40;
  static constexpr std::uint8_t ClearToSendBit = 0x10, CarrierBit = 0x80;
  static constexpr std::uint8_t Out2 = 0x08;
  static constexpr std::uint8_t ModemChangeBits = 0x0F;  // delta CTS, delta DSR, RI, delta DCD

  // The UART of COM port n (1 to 4): its line is ComChannel(n), opened when the program first
  // touches one of the UART's registers.
  constexpr explicit Uart8250(int port_number)
      : port_number_(port_number),
        irq_bit_(static_cast<std::uint8_t>(1u << ComUartIrq[port_number - 1])),
        partner_(static_cast<std::uint8_t>((port_number - 1) ^ 2)) {}

  // Inline wherever the offset is known (the port map), so that an access does only its
  // register's work.
  [[gnu::always_inline]] std::uint8_t Read(std::uint16_t offset);
  [[gnu::always_inline]] void Write(std::uint16_t offset, std::uint8_t value);

  // A byte arrives from the line.
  void Receive(std::uint8_t byte);
  // Moves what the line has as far as the UART can take it: a waiting THR byte out, the modem
  // lines in, and received bytes into RBR while it is free.
  void Service();
  // The UART's output to the interrupt controller.
  bool InterruptLine() const { return (conditions_ & enabled_) != 0; }
  // The level it last drove the controller's line with; Resync takes the output as that level
  // without driving the line (for setting every line at once).
  bool DrivenLine() const { return driven_line_; }
  void ResyncDrivenLine() { driven_line_ = InterruptLine(); }
  // The program has touched this UART, so its line belongs to it.
  bool Wired() const { return wired_; }
  // Reports the FIFO bits (C0h) in IIR, as a 16550 whose FIFO another program left on.
  void ReportFifoBits(bool on) { fifo_bits_ = on; }

 private:
  static constexpr std::uint8_t Dlab = 0x80;
  static constexpr std::uint8_t HoldingEnable = 0x02;
  // The pending conditions, each on the bit of IER that enables it.
  static constexpr std::uint8_t ReceivedData = 0x01, HoldingRegisterEmpty = 0x02, LineStatus = 0x04,
                                ModemStatus = 0x08;

  Channel* Line() const { return ComChannel(port_number_); }
  std::uint8_t ReadInterruptIdentification();
  std::uint8_t ReadLineStatus();
  std::uint8_t ReadModemStatus();
  void WriteInterruptEnable(std::uint8_t value);
  void WriteModemControl(std::uint8_t value);
  void WriteLineControl(std::uint8_t value);
  void Transmit();
  void RefreshModemLines();
  void SetModemChanges(std::uint8_t changes);
  void ApplyLineSettings();
  bool DivisorLatched() const { return (lcr_ & Dlab) != 0; }
  // Drives the IRQ line when the interrupt output has changed: after every change of a
  // condition, IER or MCR (most leave the output as it was).
  [[gnu::always_inline]] void UpdateInterruptLine();

  int port_number_ = 0;
  std::uint8_t irq_bit_ = 0;  // its line on the master controller
  std::uint8_t partner_ = 0;  // the index of the UART on the same IRQ
  // What the interrupt line needs, kept together: the pending conditions and the enabled ones
  // (IER while OUT2 is on, none while it is off).
  std::uint8_t conditions_ = 0;
  std::uint8_t enabled_ = 0;
  bool driven_line_ = false;
  bool wired_ = false;
  bool thr_busy_ = false;  // THR holds a byte the line has not taken yet
  std::uint8_t rbr_ = 0;
  std::uint8_t thr_ = 0;
  std::uint8_t ier_ = 0;
  std::uint8_t lcr_ = 0;
  std::uint8_t mcr_ = 0;
  std::uint8_t msr_ = 0;
  std::uint8_t scratch_ = 0;
  std::uint16_t divisor_ = 0;
  std::uint16_t applied_divisor_ = 0;
  std::uint8_t applied_lcr_ = 0;
  bool fifo_bits_ = false;
};

extern constinit std::array<Uart8250, ComUartCount> ComUarts;

// COM port n's UART (1-based); nullptr outside 1 to 4.
inline Uart8250* ComUart(int port_number) {
  if (port_number < 1 || port_number > ComUartCount) return nullptr;
  return &ComUarts[static_cast<std::size_t>(port_number - 1)];
}

// Sets the controllers' IRQ lines from the UARTs' interrupt outputs.
void RefreshUartIrqLines();
// Service on every UART the program has touched; the event loop calls it when it wakes.
void ServiceComUarts();
// Every UART as at power-on, its line not yet opened.
void ResetComUarts();

inline void Uart8250::UpdateInterruptLine() {
  const bool line = InterruptLine();
  if (line == driven_line_) return;
  driven_line_ = line;
  MasterController.SetLines(irq_bit_, line || ComUarts[partner_].driven_line_);
}

inline std::uint8_t Uart8250::Read(std::uint16_t offset) {
  wired_ = true;
  // Only the reads that clear a condition can change the interrupt line.
  switch (offset) {
    case 0:
      if (DivisorLatched()) return static_cast<std::uint8_t>(divisor_);
      conditions_ &= static_cast<std::uint8_t>(~ReceivedData);
      UpdateInterruptLine();
      return rbr_;
    case 1:
      return DivisorLatched() ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;
    case 2:
      return ReadInterruptIdentification();
    case 3:
      return lcr_;
    case 4:
      return mcr_;
    case 5:
      return ReadLineStatus();
    case 6:
      return ReadModemStatus();
    default:
      return scratch_;
  }
}

inline void Uart8250::Write(std::uint16_t offset, std::uint8_t value) {
  wired_ = true;
  switch (offset) {
    case 0:
      if (DivisorLatched()) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
      } else {
        thr_ = value;
        conditions_ &= static_cast<std::uint8_t>(~HoldingRegisterEmpty);
        Transmit();
        UpdateInterruptLine();
      }
      break;
    case 1:
      if (DivisorLatched()) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
      } else {
        WriteInterruptEnable(value);
      }
      break;
    case 3:
      WriteLineControl(value);
      break;
    case 4:
      WriteModemControl(value);
      break;
    case 7:
      scratch_ = value;
      break;
    default:
      break;  // IIR, LSR and MSR are not written
  }
}

inline std::uint8_t Uart8250::ReadInterruptIdentification() {
  // By priority: line status 06h, received data 04h, holding register empty 02h, modem status
  // 00h; 01h for none.
  static constexpr std::uint8_t CauseOf[16] = {0x01, 0x04, 0x02, 0x04, 0x06, 0x06, 0x06, 0x06,
                                               0x00, 0x04, 0x02, 0x04, 0x06, 0x06, 0x06, 0x06};
  static constexpr std::uint8_t FifoBits = 0xC0;
  const std::uint8_t cause = CauseOf[conditions_ & ier_];
  if (cause == 0x02) {  // reading the cause clears it
    conditions_ &= static_cast<std::uint8_t>(~HoldingRegisterEmpty);
    UpdateInterruptLine();
  }
  return fifo_bits_ ? cause | FifoBits : cause;
}

inline std::uint8_t Uart8250::ReadLineStatus() {
  if (thr_busy_) Transmit();  // the line may have room again
  static_assert(ReceivedData == DataReady && LineStatus == Overrun << 1);
  const std::uint8_t empty = thr_busy_ ? 0 : HoldingEmpty | TransmitterEmpty;
  const std::uint8_t value = static_cast<std::uint8_t>(empty | (conditions_ & ReceivedData) |
                                                       ((conditions_ & LineStatus) >> 1));
  conditions_ &= static_cast<std::uint8_t>(~LineStatus);
  UpdateInterruptLine();
  return value;
}

inline std::uint8_t Uart8250::ReadModemStatus() {
  RefreshModemLines();
  const std::uint8_t value = msr_;
  if ((msr_ & ModemChangeBits) != 0) {
    SetModemChanges(0);
    UpdateInterruptLine();
  }
  return value;
}

inline void Uart8250::WriteInterruptEnable(std::uint8_t value) {
  const std::uint8_t ier = value & 0x0F;
  // Enabling the transmit interrupt while THR is empty raises it at once.
  if ((ier & ~ier_ & HoldingEnable) != 0 && !thr_busy_) conditions_ |= HoldingRegisterEmpty;
  ier_ = ier;
  enabled_ = (mcr_ & Out2) != 0 ? ier : 0;
  UpdateInterruptLine();
}

}  // namespace platform
