#pragma once
// Starting a program and waiting for it to end, as DOS's EXEC does: the program runs in the
// current directory with the environment of this one, and what it writes to its standard output
// and error is handed over as it comes, for the caller to show on its own screen.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ExecResult {
  std::uint16_t DosError = 0;  // 0 when it ran; 2 no such program, 5 refused, 11 not a program
  int ExitCode = 0;            // its exit code, or 128 + the signal that ended it
};

// Runs the program `dos_name` (matched without regard to case, relative to the current
// directory) with `arguments` and no standard input; returns once it has ended.
ExecResult ExecProgram(std::string_view dos_name, const std::vector<std::string>& arguments,
                       const std::function<void(std::string_view)>& output);

}  // namespace platform
