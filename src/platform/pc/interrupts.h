#pragma once
// Software interrupts of the PC (DOS 21h, BIOS 10h/11h/15h, FOSSIL 14h, multiplex 2Fh, idle 28h)
// as register-level services. Each vector has a default service of the platform; tests put a
// scripted service in its place.

#include <cstdint>
#include <functional>

namespace platform {

struct Registers {
  std::uint16_t AX = 0, BX = 0, CX = 0, DX = 0, SI = 0, DI = 0, ES = 0, DS = 0, Flags = 0;

  std::uint8_t AL() const { return static_cast<std::uint8_t>(AX); }
  std::uint8_t AH() const { return static_cast<std::uint8_t>(AX >> 8); }
  std::uint8_t BL() const { return static_cast<std::uint8_t>(BX); }
  std::uint8_t BH() const { return static_cast<std::uint8_t>(BX >> 8); }
  std::uint8_t CL() const { return static_cast<std::uint8_t>(CX); }
  std::uint8_t CH() const { return static_cast<std::uint8_t>(CX >> 8); }
  void SetAL(std::uint8_t v) { AX = static_cast<std::uint16_t>((AX & 0xFF00) | v); }
  void SetAH(std::uint8_t v) { AX = static_cast<std::uint16_t>((AX & 0x00FF) | (v << 8)); }
  void SetBL(std::uint8_t v) { BX = static_cast<std::uint16_t>((BX & 0xFF00) | v); }
  void SetBH(std::uint8_t v) { BX = static_cast<std::uint16_t>((BX & 0x00FF) | (v << 8)); }
  void SetCL(std::uint8_t v) { CX = static_cast<std::uint16_t>((CX & 0xFF00) | v); }
  void SetCH(std::uint8_t v) { CX = static_cast<std::uint16_t>((CX & 0x00FF) | (v << 8)); }
};

using InterruptService = std::function<void(Registers&)>;

// Calls the service of the vector with the registers.
void Intr(std::uint8_t vector, Registers& registers);

// Puts a service on a vector and returns the one it replaces (an empty service restores the
// platform's default).
InterruptService SetInterruptService(std::uint8_t vector, InterruptService service);

// Every vector back to the platform's default service.
void ResetInterruptServices();

}  // namespace platform
