#include "platform/pc/uart8250.h"

namespace platform {
namespace {

constexpr std::uint8_t DsrBit = 0x20;
constexpr std::int32_t ClockRate = 115200;  // the UART clock divided by 16

char ParityOf(std::uint8_t lcr) {
  if ((lcr & 0x08) == 0) return 'N';
  static constexpr char Parities[4] = {'O', 'E', 'M', 'S'};
  return Parities[(lcr >> 4) & 0x03];
}

}  // namespace

constinit std::array<Uart8250, ComUartCount> ComUarts = {Uart8250(1), Uart8250(2), Uart8250(3),
                                                         Uart8250(4)};

void Uart8250::WriteModemControl(std::uint8_t value) {
  mcr_ = value & 0x1F;
  enabled_ = (mcr_ & Out2) != 0 ? ier_ : 0;
  UpdateInterruptLine();
}

void Uart8250::WriteLineControl(std::uint8_t value) {
  lcr_ = value;
  if (!DivisorLatched()) ApplyLineSettings();
}

void Uart8250::Receive(std::uint8_t byte) {
  // An unread byte is lost: the overrun is a line status condition.
  if ((conditions_ & ReceivedData) != 0) conditions_ |= LineStatus;
  rbr_ = byte;
  conditions_ |= ReceivedData;
  UpdateInterruptLine();
}

void Uart8250::Service() {
  Channel* line = Line();
  if (line == nullptr) return;
  if (thr_busy_) Transmit();
  RefreshModemLines();
  UpdateInterruptLine();
  DeliverHardwareInterrupts();
  std::uint8_t byte = 0;
  while ((conditions_ & ReceivedData) == 0 && line->ByteWaiting() &&
         line->Read(std::span(&byte, 1)) == 1) {
    Receive(byte);
    DeliverHardwareInterrupts();  // the handler frees RBR when it may run now
  }
}

void Uart8250::Transmit() {
  Channel* line = Line();
  // A line that leads nowhere takes every byte, as an unconnected serial port does.
  thr_busy_ = line != nullptr && !line->WriteByte(thr_);
  if (!thr_busy_) conditions_ |= HoldingRegisterEmpty;
}

void Uart8250::RefreshModemLines() {
  Channel* line = Line();
  std::uint8_t lines = 0;
  if (line != nullptr && line->Carrier())
    lines = CarrierBit | DsrBit | (line->ClearToSend() ? ClearToSendBit : 0);
  const std::uint8_t changed = (msr_ ^ lines) & 0xF0;
  if (changed == 0) return;  // as at the last look, the usual case
  // A line's change bit sits four places below it: CTS 10h to 01h, DSR 20h to 02h, DCD 80h to
  // 08h (RI is never raised).
  msr_ = static_cast<std::uint8_t>((msr_ & ModemChangeBits) | lines);
  SetModemChanges(static_cast<std::uint8_t>((msr_ & ModemChangeBits) | changed >> 4));
}

void Uart8250::SetModemChanges(std::uint8_t changes) {
  msr_ = static_cast<std::uint8_t>((msr_ & ~ModemChangeBits) | changes);
  conditions_ =
      static_cast<std::uint8_t>((conditions_ & ~ModemStatus) | (changes != 0 ? ModemStatus : 0));
}

void Uart8250::ApplyLineSettings() {
  if (divisor_ == 0 || (divisor_ == applied_divisor_ && lcr_ == applied_lcr_)) return;
  applied_divisor_ = divisor_;
  applied_lcr_ = lcr_;
  if (Channel* line = Line())
    line->SetLine(ClockRate / divisor_, 5 + (lcr_ & 0x03), ParityOf(lcr_),
                  (lcr_ & 0x04) != 0 ? 2 : 1);
}

void RefreshUartIrqLines() {
  std::uint16_t raised = 0;
  for (std::size_t i = 0; i < ComUarts.size(); ++i) {
    ComUarts[i].ResyncDrivenLine();
    if (ComUarts[i].DrivenLine()) raised |= static_cast<std::uint16_t>(1u << ComUartIrq[i]);
  }
  // Setting a line to the level it has changes nothing, so only changed levels are set.
  for (int irq : ComUartIrq) {
    const bool high = (raised & (1u << irq)) != 0;
    if (high != IrqLineHigh(irq)) SetIrqLine(irq, high);
  }
}

void ServiceComUarts() {
  for (Uart8250& uart : ComUarts)
    if (uart.Wired()) uart.Service();
}

void ResetComUarts() {
  ComUarts = {Uart8250(1), Uart8250(2), Uart8250(3), Uart8250(4)};
  RefreshUartIrqLines();
}

}  // namespace platform
