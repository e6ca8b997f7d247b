#pragma once
// The PC's I/O port space: the two interrupt controllers (20h/21h, A0h/A1h) and the UARTs of
// COM1 to COM4. An address where no device answers reads FFh, as an empty bus does, and
// takes writes without effect. A port access can raise an interrupt line; with the interrupt
// flag set the interrupt is delivered right after the access.

#include <array>
#include <cstdint>

#include "platform/pc/pic8259.h"

namespace platform {

// The port map: what answers at each address below 400h (the ports the machine decodes), one
// reader and one writer per address, so that an access goes straight to its register.
inline constexpr std::uint16_t DecodedPorts = 0x400;
using PortReader = std::uint8_t (*)(std::uint16_t address);
using PortWriter = void (*)(std::uint16_t address, std::uint8_t value);
struct PortMap {
  std::array<PortReader, DecodedPorts> Readers{};
  std::array<PortWriter, DecodedPorts> Writers{};
};
extern constinit const PortMap IoPorts;

std::uint8_t ReadEmptyBus(std::uint16_t address);
void WriteEmptyBus(std::uint16_t address, std::uint8_t value);

[[gnu::always_inline]] inline std::uint8_t In(std::uint16_t address) {
  const std::uint8_t value =
      address < DecodedPorts ? IoPorts.Readers[address](address) : ReadEmptyBus(address);
  DeliverHardwareInterrupts();  // what the access changed reaches the processor
  return value;
}

[[gnu::always_inline]] inline void Out(std::uint16_t address, std::uint8_t value) {
  if (address < DecodedPorts) {
    IoPorts.Writers[address](address, value);
  } else {
    WriteEmptyBus(address, value);
  }
  DeliverHardwareInterrupts();
}

// The controllers, the UARTs and the interrupt flag as at power-on.
void ResetPcHardware();

}  // namespace platform
