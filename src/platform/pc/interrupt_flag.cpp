/*
 * Sets the interrupt flag, then at once delivers what was held back.
 */
#include "platform/pc/interrupt_flag.h"

#include "platform/pc/pic8259.h"

namespace platform {

void EnableInterrupts() {
  interrupt_flag = true;
  DeliverHardwareInterrupts();
}

}  // namespace platform
