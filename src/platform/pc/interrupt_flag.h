#pragma once
// The processor's interrupt flag. While it is clear no hardware interrupt is delivered; the
// moment it is set again, what the controllers hold pending is delivered, exactly where a real
// processor would take it.

namespace platform {

void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();

}  // namespace platform
