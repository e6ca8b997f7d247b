#pragma once
// The PC's I/O port space: the two interrupt controllers (20h/21h, A0h/A1h) and the UARTs of
// COM1 to COM4. An address where no device answers reads FFh, as an empty bus does, and
// takes writes without effect. A port access can raise an interrupt line; with the interrupt
// flag set the interrupt is delivered right after the access.

#include <cstdint>

namespace platform {

std::uint8_t In(std::uint16_t address);
void Out(std::uint16_t address, std::uint8_t value);

// The controllers, the UARTs and the interrupt flag as at power-on.
void ResetPcHardware();

}  // namespace platform
