// The drop file readers, the door's and the church's, on any bytes as INFO.1 beside a sample
// PLAYER.DAT.

#include "church/daily_file.h"
#include "church/visit.h"
#include "door/startup.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::StartInput(true);
  tools::WriteFileBytes("INFO.1", fuzz::Text({data, size}));
  lord_fixture::ExitCodeOf([] {
    door::Door.NodeNumber = 1;
    door::ReadNodeInfo();
  });
  test_support::ResetProgramAndHost();  // the church's reader starts as a program of its own
  lord_fixture::ExitCodeOf([] {
    door::Door.NodeNumber = 1;
    church::VisitState visit;
    church::LoadCurrentPlayer(visit);
  });
  return 0;
}
