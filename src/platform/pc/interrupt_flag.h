#pragma once
// The processor's interrupt flag. While it is clear no hardware interrupt is delivered; the
// moment it is set again, what the controllers hold pending is delivered, exactly where a real
// processor would take it.

namespace platform {

// The flag itself, for the inline functions (every port access asks it).
inline constinit bool interrupt_flag = true;

inline void DisableInterrupts() {
  interrupt_flag = false;
}
void EnableInterrupts();
inline bool InterruptsEnabled() {
  return interrupt_flag;
}

}  // namespace platform
