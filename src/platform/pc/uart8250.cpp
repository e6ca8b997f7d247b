#include "platform/pc/uart8250.h"

#include <array>

#include "platform/pc/pic8259.h"

namespace platform {
namespace {

constexpr std::uint8_t DlabBit = 0x80;
constexpr std::uint8_t FifoBits = 0xC0;
constexpr std::uint8_t HoldingEnable = 0x02;
constexpr std::uint8_t DsrBit = 0x20;
constexpr std::int32_t ClockRate = 115200;  // the UART clock divided by 16

char ParityOf(std::uint8_t lcr) {
  if ((lcr & 0x08) == 0) return 'N';
  static constexpr char Parities[4] = {'O', 'E', 'M', 'S'};
  return Parities[(lcr >> 4) & 0x03];
}

constinit std::array<Uart8250, ComUartCount> uarts = {Uart8250(1), Uart8250(2), Uart8250(3),
                                                      Uart8250(4)};

}  // namespace

bool Uart8250::Dlab() const {
  return (lcr_ & DlabBit) != 0;
}

Channel* Uart8250::Line() {
  return ComChannel(port_number_);
}

std::uint8_t Uart8250::Read(std::uint16_t offset) {
  wired_ = true;
  const std::uint8_t value = ReadRegister(offset);
  UpdateInterruptLine();
  return value;
}

std::uint8_t Uart8250::ReadRegister(std::uint16_t offset) {
  switch (offset) {
    case 0:
      if (Dlab()) return static_cast<std::uint8_t>(divisor_);
      lsr_ &= static_cast<std::uint8_t>(~DataReady);
      return rbr_;
    case 1:
      return Dlab() ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;
    case 2: {
      std::uint8_t cause = Cause();
      if (cause == 0x02) thre_pending_ = false;  // reading the cause clears it
      return fifo_bits_ ? cause | FifoBits : cause;
    }
    case 3:
      return lcr_;
    case 4:
      return mcr_;
    case 5: {
      if (thr_busy_) Transmit();  // the line may have room again
      std::uint8_t value = lsr_;
      lsr_ &= static_cast<std::uint8_t>(~Overrun);
      return value;
    }
    case 6: {
      RefreshModemLines();
      std::uint8_t value = msr_;
      msr_ &= static_cast<std::uint8_t>(~ModemChangeBits);
      return value;
    }
    default:
      return scratch_;
  }
}

void Uart8250::Write(std::uint16_t offset, std::uint8_t value) {
  wired_ = true;
  switch (offset) {
    case 0:
      if (Dlab()) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
      } else {
        thr_ = value;
        thre_pending_ = false;
        Transmit();
      }
      break;
    case 1:
      if (Dlab()) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
      } else {
        // Enabling the transmit interrupt while THR is empty raises it at once.
        if ((value & HoldingEnable) != 0 && (ier_ & HoldingEnable) == 0 && !thr_busy_)
          thre_pending_ = true;
        ier_ = value & 0x0F;
      }
      break;
    case 3:
      lcr_ = value;
      if (!Dlab()) ApplyLineSettings();
      break;
    case 4:
      mcr_ = value & 0x1F;
      break;
    case 7:
      scratch_ = value;
      break;
    default:
      break;  // IIR, LSR and MSR are not written
  }
  UpdateInterruptLine();
}

void Uart8250::Receive(std::uint8_t byte) {
  if ((lsr_ & DataReady) != 0) lsr_ |= Overrun;  // the unread byte is lost
  rbr_ = byte;
  lsr_ |= DataReady;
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
  while ((lsr_ & DataReady) == 0 && line->ByteWaiting() && line->Read(std::span(&byte, 1)) == 1) {
    Receive(byte);
    DeliverHardwareInterrupts();  // the handler frees RBR when it may run now
  }
}

std::uint8_t Uart8250::Cause() const {
  // By priority: line status 06h, received data 04h, holding register empty 02h, modem status
  // 00h; 01h for none.
  static constexpr std::uint8_t CauseOf[16] = {NoCause, 0x04, 0x02, 0x04, 0x06, 0x06, 0x06, 0x06,
                                               0x00,    0x04, 0x02, 0x04, 0x06, 0x06, 0x06, 0x06};
  return CauseOf[PendingConditions() & ier_];
}

void Uart8250::Transmit() {
  Channel* line = Line();
  // A line that leads nowhere takes every byte, as an unconnected serial port does.
  thr_busy_ = line != nullptr && !line->WriteByte(thr_);
  if (thr_busy_) {
    lsr_ &= static_cast<std::uint8_t>(~(HoldingEmpty | TransmitterEmpty));
  } else {
    lsr_ |= HoldingEmpty | TransmitterEmpty;
    thre_pending_ = true;
  }
}

void Uart8250::RefreshModemLines() {
  Channel* line = Line();
  const bool carrier = line != nullptr && line->Carrier();
  const bool clear_to_send = carrier && line->ClearToSend();
  std::uint8_t lines = 0;
  if (carrier) lines |= CarrierBit | DsrBit;
  if (clear_to_send) lines |= ClearToSendBit;
  const std::uint8_t changed = (msr_ ^ lines) & 0xF0;
  if ((changed & ClearToSendBit) != 0) msr_ |= 0x01;
  if ((changed & DsrBit) != 0) msr_ |= 0x02;
  if ((changed & CarrierBit) != 0) msr_ |= 0x08;
  msr_ = static_cast<std::uint8_t>((msr_ & ModemChangeBits) | lines);
}

void Uart8250::ApplyLineSettings() {
  if (divisor_ == 0 || (divisor_ == applied_divisor_ && lcr_ == applied_lcr_)) return;
  applied_divisor_ = divisor_;
  applied_lcr_ = lcr_;
  if (Channel* line = Line())
    line->SetLine(ClockRate / divisor_, 5 + (lcr_ & 0x03), ParityOf(lcr_),
                  (lcr_ & 0x04) != 0 ? 2 : 1);
}

Uart8250* ComUart(int port_number) {
  if (port_number < 1 || port_number > ComUartCount) return nullptr;
  return &uarts[static_cast<std::size_t>(port_number - 1)];
}

void RefreshUartIrqLines() {
  // UARTs that share an IRQ drive it together.
  std::uint16_t raised = 0;
  for (std::size_t i = 0; i < uarts.size(); ++i) {
    uarts[i].ResyncDrivenLine();
    if (uarts[i].DrivenLine()) raised |= static_cast<std::uint16_t>(1u << ComUartIrq[i]);
  }
  // Setting a line to the level it has changes nothing, so only changed levels are set.
  for (int irq : ComUartIrq) {
    const bool high = (raised & (1u << irq)) != 0;
    if (high != IrqLineHigh(irq)) SetIrqLine(irq, high);
  }
}

void Uart8250::DriveInterruptLine() {
  const bool line = driven_line_ = InterruptLine();
  // The port that shares the IRQ (COM1 and COM3, COM2 and COM4) drives it too.
  static_assert(ComUartIrq[0] == ComUartIrq[2] && ComUartIrq[1] == ComUartIrq[3]);
  const auto index = static_cast<std::size_t>(port_number_ - 1);
  const bool high = line || uarts[index ^ 2].DrivenLine();
  const int irq = ComUartIrq[index];
  if (high != IrqLineHigh(irq)) SetIrqLine(irq, high);
}

void ServiceComUarts() {
  for (Uart8250& uart : uarts)
    if (uart.Wired()) uart.Service();
}

void ResetComUarts() {
  uarts = {Uart8250(1), Uart8250(2), Uart8250(3), Uart8250(4)};
  RefreshUartIrqLines();
}

}  // namespace platform
