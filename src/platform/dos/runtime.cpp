#include "platform/dos/runtime.h"

#include "platform/dos/error_location.h"

namespace platform {

RuntimeState Runtime;
ExitProcedure ExitProc = nullptr;

void Halt(std::uint16_t exit_code) {
  throw ProgramHalt{exit_code};
}

void RunErrorAt(std::uint16_t code, const void* location) {
  Runtime.ErrorPending = true;
  ErrorLocation where = LocateError(location);
  Runtime.ErrorSegment = where.Segment;
  Runtime.ErrorOffset = where.Offset;
  throw ProgramHalt{code};
}

// The return address less one lies inside the call itself, so that addr2line names the line
// of the call rather than the one after it.
[[gnu::noinline]] void RunError(std::uint16_t code) {
  RunErrorAt(code, static_cast<const char*>(__builtin_return_address(0)) - 1);
}

int RunProgram(void (*body)()) {
  try {
    body();
    Runtime.ExitCode = 0;
  } catch (const ProgramHalt& halt) {
    Runtime.ExitCode = halt.ExitCode;
  }
  Runtime.ExitChainRunning = true;
  try {
    while (ExitProc != nullptr) {
      ExitProcedure next = ExitProc;
      ExitProc = nullptr;
      next();
    }
  } catch (const ProgramHalt& halt) {
    Runtime.ExitCode = halt.ExitCode;
    Runtime.ErrorPending = false;
    ExitProc = nullptr;
  }
  Runtime.ExitChainRunning = false;
  return Runtime.ExitCode;
}

}  // namespace platform
