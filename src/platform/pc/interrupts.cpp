#include "platform/pc/interrupts.h"

#include <array>

#include "platform/pc/fossil_service.h"
#include "platform/pc/pc_services.h"

namespace platform {
namespace {

// The services put in place of the defaults; empty where the default serves.
std::array<InterruptService, 256> overrides;

void DefaultService(std::uint8_t vector, Registers& registers) {
  switch (vector) {
    case 0x10:
      VideoService(registers);
      break;
    case 0x11:
      EquipmentService(registers);
      break;
    case 0x15:
      SystemService(registers);
      break;
    case 0x21:
      DosService(registers);
      break;
    case 0x28:
      DosIdleService(registers);
      break;
    case 0x2F:
      MultiplexService(registers);
      break;
    default:
      break;  // an unused vector does nothing, as an IRET would
  }
}

}  // namespace

void Intr(std::uint8_t vector, Registers& registers) {
  if (overrides[vector]) {
    overrides[vector](registers);
  } else if (vector == 0x14) {
    FossilService(registers);  // called for every byte a program sends: straight there
  } else {
    DefaultService(vector, registers);
  }
}

void ResetInterruptServices() {
  for (InterruptService& service : overrides) service = nullptr;
}

InterruptService SetInterruptService(std::uint8_t vector, InterruptService service) {
  InterruptService previous = std::move(overrides[vector]);
  overrides[vector] = std::move(service);
  return previous;
}

}  // namespace platform
