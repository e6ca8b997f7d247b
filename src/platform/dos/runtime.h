#pragma once
// The program's one way out: Halt and RunError unwind to RunProgram, which then runs the
// exit chain (the most recently installed exit procedure first) and yields the exit code.

#include <cstdint>

namespace platform {

// Thrown by Halt and RunError and caught only by RunProgram.
struct ProgramHalt {
  std::uint16_t ExitCode = 0;
};

struct RuntimeState {
  std::uint16_t ExitCode = 0;
  bool ErrorPending = false;  // set only by a run-time error
  std::uint16_t ErrorSegment = 0;
  std::uint16_t ErrorOffset = 0;
  bool ExitChainRunning = false;  // the program is on its way out
};
extern RuntimeState Runtime;

// Head of the exit chain. An exit procedure that takes over the head remembers the one it
// displaced and puts it back into ExitProc when it has finished, so that it runs next.
using ExitProcedure = void (*)();
extern ExitProcedure ExitProc;

// Ends the program with the exit code; does not return.
[[noreturn]] void Halt(std::uint16_t exit_code);

// Ends the program with a run-time error: the code becomes the exit code, and the error
// location is the place in the program that called RunError.
[[noreturn]] void RunError(std::uint16_t code);
[[noreturn]] void RunErrorAt(std::uint16_t code, const void* location);

// Runs the program's body, then the exit chain; returns the process exit code. A halt inside
// the exit chain ends the chain at once with that halt's code.
int RunProgram(void (*body)());

}  // namespace platform
