#include "platform/pc/interrupt_flag.h"

#include "platform/pc/pic8259.h"

namespace platform {
namespace {
bool interrupt_flag = true;
}  // namespace

void DisableInterrupts() {
  interrupt_flag = false;
}

void EnableInterrupts() {
  interrupt_flag = true;
  DeliverHardwareInterrupts();
}

bool InterruptsEnabled() {
  return interrupt_flag;
}

}  // namespace platform
