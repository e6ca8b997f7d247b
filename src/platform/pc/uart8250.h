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

#include <cstdint>

#include "platform/host/line/channel.h"

namespace platform {

class Uart8250 {
 public:
  static constexpr std::uint8_t DataReady = 0x01, Overrun = 0x02, HoldingEmpty = 0x20,
                                TransmitterEmpty = 0x40;
  static constexpr std::uint8_t ClearToSendBit = 0x10, CarrierBit = 0x80;
  static constexpr std::uint8_t Out2 = 0x08;
  static constexpr std::uint8_t ModemChangeBits = 0x0F;  // delta CTS, delta DSR, RI, delta DCD

  // The UART of COM port n: its line is ComChannel(n), opened when the program first touches
  // one of the UART's registers.
  constexpr explicit Uart8250(int port_number) : port_number_(port_number) {}

  std::uint8_t Read(std::uint16_t offset);
  void Write(std::uint16_t offset, std::uint8_t value);

  // A byte arrives from the line.
  void Receive(std::uint8_t byte);
  // Moves what the line has as far as the UART can take it: a waiting THR byte out, the modem
  // lines in, and received bytes into RBR while it is free.
  void Service();
  // The UART's output to the interrupt controller.
  bool InterruptLine() const { return (mcr_ & Out2) != 0 && (PendingConditions() & ier_) != 0; }
  // The level it last drove the controller's line with; Resync takes the output as that level
  // without driving the line (for setting every line at once).
  bool DrivenLine() const { return driven_line_; }
  void ResyncDrivenLine() { driven_line_ = InterruptLine(); }
  // The program has touched this UART, so its line belongs to it.
  bool Wired() const { return wired_; }
  // Reports the FIFO bits (C0h) in IIR, as a 16550 whose FIFO another program left on.
  void ReportFifoBits(bool on) { fifo_bits_ = on; }

 private:
  static constexpr std::uint8_t NoCause = 0x01;

  Channel* Line();
  std::uint8_t ReadRegister(std::uint16_t offset);
  // Each condition on the bit of IER that enables it: received data 01h, holding register
  // empty 02h, line status (an overrun) 04h, modem status 08h.
  std::uint8_t PendingConditions() const {
    return static_cast<std::uint8_t>((lsr_ & DataReady) | (thre_pending_ ? 0x02 : 0) |
                                     ((lsr_ & Overrun) << 1) |
                                     ((msr_ & ModemChangeBits) != 0 ? 0x08 : 0));
  }
  std::uint8_t Cause() const;
  void Transmit();
  void RefreshModemLines();
  void ApplyLineSettings();
  bool Dlab() const;
  // Drives the IRQ line when the interrupt output has changed (asked at every access; most
  // accesses leave it as it was).
  void UpdateInterruptLine() {
    if (InterruptLine() != driven_line_) DriveInterruptLine();
  }
  void DriveInterruptLine();

  int port_number_ = 0;
  bool wired_ = false;
  std::uint8_t rbr_ = 0;
  std::uint8_t thr_ = 0;
  bool thr_busy_ = false;      // THR holds a byte the line has not taken yet
  bool thre_pending_ = false;  // the holding-register-empty interrupt is raised
  std::uint8_t ier_ = 0;
  std::uint8_t lcr_ = 0;
  std::uint8_t mcr_ = 0;
  std::uint8_t lsr_ = HoldingEmpty | TransmitterEmpty;
  std::uint8_t msr_ = 0;
  std::uint8_t scratch_ = 0;
  std::uint16_t divisor_ = 0;
  std::uint16_t applied_divisor_ = 0;
  std::uint8_t applied_lcr_ = 0;
  bool fifo_bits_ = false;
  bool driven_line_ = false;
};

// The machine's four serial ports, COM1 to COM4, at 3F8h/IRQ 4, 2F8h/IRQ 3, 3E8h/IRQ 4 and
// 2E8h/IRQ 3.
inline constexpr int ComUartCount = 4;
inline constexpr std::uint16_t ComUartBase[ComUartCount] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
inline constexpr int ComUartIrq[ComUartCount] = {4, 3, 4, 3};
inline constexpr std::uint16_t UartRegisterCount = 8;

// COM port n's UART (1-based); nullptr outside 1 to 4.
Uart8250* ComUart(int port_number);
// Sets the controllers' IRQ lines from the UARTs' interrupt outputs.
void RefreshUartIrqLines();
// Service on every UART the program has touched; the event loop calls it when it wakes.
void ServiceComUarts();
// Every UART as at power-on, its line not yet opened.
void ResetComUarts();

}  // namespace platform
