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

// The UART decoding the address and the register's offset in it.
Uart8250* UartAt(std::uint16_t address, std::uint16_t& offset) {
  for (int i = 0; i < ComUartCount; ++i) {
    if (address >= ComUartBase[i] && address < ComUartBase[i] + UartRegisterCount) {
      offset = static_cast<std::uint16_t>(address - ComUartBase[i]);
      return ComUart(i + 1);
    }
  }
  return nullptr;
}

// What an access changed reaches the controllers and, when the flag allows, the processor.
void AfterAccess() {
  RefreshUartIrqLines();
  DeliverHardwareInterrupts();
}

}  // namespace

std::uint8_t In(std::uint16_t address) {
  std::uint8_t value = EmptyBus;
  std::uint16_t offset = 0;
  if (Pic8259* pic = PicAt(address)) {
    value = IsMaskPort(address) ? pic->Mask() : pic->Requests();
  } else if (Uart8250* uart = UartAt(address, offset)) {
    value = uart->Read(offset);
  }
  AfterAccess();
  return value;
}

void Out(std::uint16_t address, std::uint8_t value) {
  std::uint16_t offset = 0;
  if (Pic8259* pic = PicAt(address)) {
    if (IsMaskPort(address)) {
      pic->SetMask(value);
    } else {
      pic->Command(value);
    }
  } else if (Uart8250* uart = UartAt(address, offset)) {
    uart->Write(offset, value);
  }
  AfterAccess();
}

void ResetPcHardware() {
  ResetComUarts();
  ResetInterruptControllers();
  EnableInterrupts();
}

}  // namespace platform
