#pragma once
// The FOSSIL driver (interrupt 14h) over the host byte channels: AH = function, DX = port
// index counted from 0.

#include "platform/interrupts.h"

namespace platform {

void FossilService(Registers& registers);

}  // namespace platform
