// The node configuration reader on any bytes as NODE1.DAT.

#include "door/startup.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::StartInput(false);
  tools::WriteFileBytes("NODE1.DAT", fuzz::Text({data, size}));
  lord_fixture::ExitCodeOf([] {
    door::SetCommandLine({"/N1"});
    door::ReadNodeConfig();
  });
  return 0;
}
