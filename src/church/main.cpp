// VESPERAL: the Duskhaven Church door, started by the host game with /N<node>.

#include <cstdio>
#include <string>
#include <vector>

#include "church/program_options.h"
#include "church/visit.h"
#include "door/startup.h"
#include "door/startup_problem.h"
#include "platform/dos/runtime.h"
#include "platform/host/console/console_watch.h"
#include "platform/host/console/sysop_console.h"
#include "platform/host/loop/event_loop.h"

namespace {

// The flush is part of the test: stdout is buffered, so a full disk or a closed pipe may show only
// when the buffer is written out. The result, 0 or 1, becomes the exit code of --help and
// --version.
int PrintText(const std::string& text) {
  return std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  church::ProgramChoice choice = church::ChooseAction(arguments);
  switch (choice.Action) {
    case church::ProgramAction::Help:
      return PrintText(church::UsageText());
    case church::ProgramAction::Version:
      return PrintText(church::VersionText());
    case church::ProgramAction::WrongOption:
      std::fputs(
          ("vesperal: --watch needs a node number from 1 to 255\n" + church::UsageText()).c_str(),
          stderr);
      return 2;
    case church::ProgramAction::Watch:
      return platform::WatchNode(choice.NodeNumber);
    case church::ProgramAction::Nodes:
      return platform::ListNodes();
    case church::ProgramAction::Door:
      // Door is the one action that leaves the switch; the others return above, before the event
      // loop starts or the door gets its command line.
      break;
  }
  platform::StartEventLoop();
  door::SetCommandLine(std::move(arguments));
  // The code is held until the console steps below have run, so the visit's own result is what the
  // process returns.
  int exit_code = platform::RunProgram(church::RunVisit);
  // An end before start-up attached the sysop's terminal still shows its report there.
  door::LearnCallerPortAtExit();
  platform::AttachSysopConsole();
  platform::RestoreSysopConsole();
  door::RepeatStartupProblems();
  return exit_code;
}
