// The line editor with stacked commands: the caller's keys are the fuzzer's bytes, read as up
// to eight lines (a line with ';' stacks the commands after it); each line fits its record.

#include <cstdlib>

#include "door/input.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::StartInput(false);
  fuzz::StartSession({data, size});
  lord_fixture::ExitCodeOf([] {
    for (int line = 0; line < 8; ++line) {
      shared::CountedString<255> read = door::DoorReadLine();
      if (read.view().size() > 255) std::abort();
      if (door::Door.StackedInput.view().size() > 255) std::abort();
    }
  });
  return 0;
}
