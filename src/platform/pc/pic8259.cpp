#include "platform/pc/pic8259.h"

#include <bit>

#include "platform/pc/interrupt_flag.h"
#include "platform/pc/interrupts.h"

namespace platform {
namespace {

constexpr std::uint8_t MasterVectorBase = 0x08;
constexpr std::uint8_t SlaveVectorBase = 0x70;

std::uint8_t Bit(int line) {
  return static_cast<std::uint8_t>(1u << line);
}

bool delivering = false;
std::uint64_t delivered_interrupts = 0;

// Clears the delivering mark however the delivery loop is left (a halt unwinds through it).
struct DeliveryScope {
  DeliveryScope() { delivering = true; }
  ~DeliveryScope() { delivering = false; }
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;
};

}  // namespace

constinit Pic8259 MasterController;
constinit Pic8259 SlaveController;

void Pic8259::Command(std::uint8_t value) {
  if (value != NonSpecificEoi) return;
  in_service_ &= static_cast<std::uint8_t>(in_service_ - 1);  // the lowest line set is the highest
}

int Pic8259::PendingLine(std::uint8_t also_requested) const {
  const std::uint8_t requested =
      unmasked_requests_ | (also_requested & static_cast<std::uint8_t>(~mask_));
  if (requested == 0) return -1;
  // Line 0 has the highest priority. Fully nested: a line in service holds itself and those
  // below it.
  const int line = std::countr_zero(requested);
  return in_service_ != 0 && std::countr_zero(in_service_) <= line ? -1 : line;
}

void Pic8259::Acknowledge(int line) {
  requests_ &= static_cast<std::uint8_t>(~Bit(line));
  in_service_ |= Bit(line);
  UpdateUnmaskedRequests();
}

void SetIrqLine(int irq, bool high) {
  if (irq < 8) {
    MasterController.SetLine(irq, high);
  } else {
    SlaveController.SetLine(irq - 8, high);
  }
}

bool IrqLineHigh(int irq) {
  return irq < 8 ? MasterController.LineHigh(irq) : SlaveController.LineHigh(irq - 8);
}

namespace {

// The vector of the interrupt the controllers present now, acknowledged, or -1 for none.
int AcknowledgeNextInterrupt() {
  // The slave's output is the master's line 2 for as long as the slave has a request.
  const int slave_line = SlaveController.Requesting() ? SlaveController.PendingLine() : -1;
  const int line = MasterController.PendingLine(slave_line >= 0 ? Bit(CascadeLine) : 0);
  if (line < 0) return -1;
  MasterController.Acknowledge(line);
  if (line == CascadeLine && slave_line >= 0) {
    SlaveController.Acknowledge(slave_line);
    return SlaveVectorBase + slave_line;
  }
  return MasterVectorBase + line;
}

}  // namespace

void DeliverPendingInterrupts() {
  // A handler that sets the flag again, or a port access inside it, must not nest a second
  // delivery: the outer loop takes what follows.
  if (delivering) return;
  DeliveryScope scope;
  while (InterruptsEnabled() && (MasterController.Requesting() || SlaveController.Requesting())) {
    const int vector = AcknowledgeNextInterrupt();
    if (vector < 0) break;
    Registers registers;
    DisableInterrupts();
    ++delivered_interrupts;
    Intr(static_cast<std::uint8_t>(vector), registers);
    // The return from the interrupt restores the flag; what is pending now is this loop's.
    interrupt_flag = true;
  }
}

std::uint64_t DeliveredInterrupts() {
  return delivered_interrupts;
}

void ResetInterruptControllers() {
  MasterController = Pic8259{};
  SlaveController = Pic8259{};
}

}  // namespace platform
