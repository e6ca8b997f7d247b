// VESPERAL: the Duskhaven Church door, started by the host game with /N<node>.

#include <string>
#include <vector>

#include "church/visit.h"
#include "door/startup.h"
#include "platform/dos/runtime.h"
#include "platform/host/loop/signals.h"
#include "platform/host/console/sysop_console.h"

int main(int argc, char** argv) {
  platform::InstallSignalHandlers();
  door::SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  int exit_code = platform::RunProgram(church::RunVisit);
  // An end before start-up attached the sysop's terminal still shows its report there.
  platform::AttachSysopConsole();
  platform::RestoreSysopConsole();
  return exit_code;
}
