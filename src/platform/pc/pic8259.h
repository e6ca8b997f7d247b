#pragma once
// The PC's two cascaded 8259 interrupt controllers as the BIOS leaves them: edge-triggered,
// fully nested, master at ports 20h/21h with vectors 08h-0Fh, slave at A0h/A1h with vectors
// 70h-77h on master line 2. A request latches on the rising edge of its line and is delivered
// when its mask bit is clear, no line of equal or higher priority is in service and the
// interrupt flag is set; the in-service bit then holds that line (and those below it) until a
// non-specific end-of-interrupt (20h to the command port).

#include <cstdint>

#include "platform/pc/interrupt_flag.h"

namespace platform {

inline constexpr std::uint16_t MasterPicCommand = 0x20, MasterPicMask = 0x21;
inline constexpr std::uint16_t SlavePicCommand = 0xA0, SlavePicMask = 0xA1;
inline constexpr std::uint8_t NonSpecificEoi = 0x20;
inline constexpr int CascadeLine = 2;

class Pic8259 {
 public:
  std::uint8_t Mask() const { return mask_; }
  void SetMask(std::uint8_t mask) {
    mask_ = mask;
    UpdateUnmaskedRequests();
  }
  std::uint8_t Requests() const { return requests_; }
  std::uint8_t InService() const { return in_service_; }
  // Some unmasked request is latched (it may still wait for one in service).
  bool Requesting() const { return unmasked_requests_ != 0; }
  // A command byte: the non-specific end-of-interrupt clears the highest-priority in-service
  // bit. The initialisation and other operation commands are not modelled: the BIOS set the
  // controllers up and the program only acknowledges.
  void Command(std::uint8_t value);
  void SetLine(int line, bool high) { SetLines(static_cast<std::uint8_t>(1u << line), high); }
  // The lines of `bits` high or low.
  void SetLines(std::uint8_t bits, bool high) {
    if (high) {
      requests_ |= bits & static_cast<std::uint8_t>(~lines_);  // a rising edge is a request
      lines_ |= bits;
    } else {
      // A request withdrawn before it was acknowledged is gone.
      requests_ &= static_cast<std::uint8_t>(~bits);
      lines_ &= static_cast<std::uint8_t>(~bits);
    }
    UpdateUnmaskedRequests();
  }
  bool LineHigh(int line) const { return (lines_ & (1u << line)) != 0; }
  // The line to deliver next (with `also_requested` added to the latched requests), or -1.
  int PendingLine(std::uint8_t also_requested = 0) const;
  void Acknowledge(int line);

 private:
  // Requesting is asked at every port access: the unmasked requests are kept at hand.
  void UpdateUnmaskedRequests() {
    unmasked_requests_ = requests_ & static_cast<std::uint8_t>(~mask_);
  }

  std::uint8_t mask_ = 0xFF;
  std::uint8_t requests_ = 0;
  std::uint8_t unmasked_requests_ = 0;
  std::uint8_t in_service_ = 0;
  std::uint8_t lines_ = 0;
};

// The machine's two controllers.
extern constinit Pic8259 MasterController, SlaveController;

// The level of IRQ 0-15 (8-15 on the slave).
void SetIrqLine(int irq, bool high);
bool IrqLineHigh(int irq);

// Delivers what is pending, one interrupt after another, while the interrupt flag is set: the
// handler of the vector runs with the flag clear, as after an interrupt acknowledge.
void DeliverPendingInterrupts();
// Every port access asks this; most find the flag clear or nothing requested, which is told
// inline.
[[gnu::always_inline]] inline void DeliverHardwareInterrupts() {
  if (InterruptsEnabled() && (MasterController.Requesting() || SlaveController.Requesting()))
    DeliverPendingInterrupts();
}
// How many hardware interrupts have been delivered so far: a wait that delivered one has
// something new for the program.
std::uint64_t DeliveredInterrupts();

// Both controllers as at power-on: every line masked, nothing requested or in service.
void ResetInterruptControllers();

}  // namespace platform
