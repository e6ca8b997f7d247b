#include "platform/pc/io_ports.h"

#include "platform/pc/interrupt_flag.h"
#include "platform/pc/pic8259.h"
#include "platform/pc/uart8250.h"

namespace platform {
namespace {

constexpr std::uint8_t EmptyBus = 0xFF;

Pic8259* PicAt(std::uint16_t address) {
  if (address == MasterPicCommand || address == MasterPicMask) return &MasterPic();
  if (address == SlavePicCommand || address == SlavePicMask) return &SlavePic();
  return nullptr;
}

bool IsMaskPort(std::uint16_t address) {
  return address == MasterPicMask || address == SlavePicMask;
}

// The COM port whose UART decodes the address (0 for none) and the register's offset in it.
int UartPortAt(std::uint16_t address, std::uint16_t& offset) {
  for (int i = 0; i < ComUartCount; ++i) {
    if (address >= ComUartBase[i] && address < ComUartBase[i] + UartRegisterCount) {
      offset = static_cast<std::uint16_t>(address - ComUartBase[i]);
      return i + 1;
    }
  }
  return 0;
}

// What an access changed reaches the controllers and, when the flag allows, the processor. An
// access to a UART can change only that UART's interrupt output; one to a controller none.
void AfterAccess(int uart_port) {
  if (uart_port != 0) RefreshUartIrqLine(uart_port);
  DeliverHardwareInterrupts();
}

}  // namespace

std::uint8_t In(std::uint16_t address) {
  std::uint8_t value = EmptyBus;
  std::uint16_t offset = 0;
  int uart_port = 0;
  if (Pic8259* pic = PicAt(address)) {
    value = IsMaskPort(address) ? pic->Mask() : pic->Requests();
  } else if ((uart_port = UartPortAt(address, offset)) != 0) {
    value = ComUart(uart_port)->Read(offset);
  }
  AfterAccess(uart_port);
  return value;
}

void Out(std::uint16_t address, std::uint8_t value) {
  std::uint16_t offset = 0;
  int uart_port = 0;
  if (Pic8259* pic = PicAt(address)) {
    if (IsMaskPort(address)) {
      pic->SetMask(value);
    } else {
      pic->Command(value);
    }
  } else if ((uart_port = UartPortAt(address, offset)) != 0) {
    ComUart(uart_port)->Write(offset, value);
  }
  AfterAccess(uart_port);
}

void ResetPcHardware() {
  ResetComUarts();
  ResetInterruptControllers();
  EnableInterrupts();
}

}  // namespace platform
