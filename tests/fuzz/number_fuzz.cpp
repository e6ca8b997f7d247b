// The number readers: the door's conversion of a typed number and the text file's integer read.

#include <cstdlib>

#include "door/input.h"
#include "fuzz_support.h"
#include "platform/dos/dos_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::StartInput(false);
  std::string text = fuzz::Text({data, size});
  door::ParseDoorNumber(text);
  tools::WriteFileBytes("NUMBER.TXT", text);
  lord_fixture::ExitCodeOf([] {
    platform::TextFile file("NUMBER.TXT");
    file.Reset();
    while (!file.Eof()) file.ReadInteger();
  });
  return 0;
}
