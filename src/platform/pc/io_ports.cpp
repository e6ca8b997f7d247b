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

// The UART that decodes the address (its eight registers from the base), or nullptr.
Uart8250* UartAt(std::uint16_t address) {
  static_assert(UartRegisterCount == 8);
  switch (address & ~0x07) {
    case ComUartBase[0]:
      return ComUart(1);
    case ComUartBase[1]:
      return ComUart(2);
    case ComUartBase[2]:
      return ComUart(3);
    case ComUartBase[3]:
      return ComUart(4);
    default:
      return nullptr;
  }
}

std::uint16_t RegisterOffset(std::uint16_t address) {
  return address & 0x07;
}

}  // namespace

// What an access changes reaches the processor as soon as the flag allows.
std::uint8_t In(std::uint16_t address) {
  std::uint8_t value = EmptyBus;
  if (Uart8250* uart = UartAt(address)) {
    value = uart->Read(RegisterOffset(address));
  } else if (Pic8259* pic = PicAt(address)) {
    value = IsMaskPort(address) ? pic->Mask() : pic->Requests();
  }
  DeliverHardwareInterrupts();
  return value;
}

void Out(std::uint16_t address, std::uint8_t value) {
  if (Uart8250* uart = UartAt(address)) {
    uart->Write(RegisterOffset(address), value);
  } else if (Pic8259* pic = PicAt(address)) {
    if (IsMaskPort(address)) {
      pic->SetMask(value);
    } else {
      pic->Command(value);
    }
  }
  DeliverHardwareInterrupts();
}

void ResetPcHardware() {
  ResetComUarts();
  ResetInterruptControllers();
  EnableInterrupts();
}

}  // namespace platform
