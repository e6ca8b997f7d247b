#include "church/program_options.h"

#include "church/version.h"

namespace church {

ProgramAction ChooseAction(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--help") return ProgramAction::Help;
    if (argument == "--version") return ProgramAction::Version;
  }
  return ProgramAction::Door;
}

std::string UsageText() {
  return "Usage: vesperal /N<node> [/V] [/W]\n"
         "       vesperal --help | --version\n"
         "Kell's Duskhaven Church, a door for LORD. Run it with the LORD directory as the\n"
         "current directory; it reads NODE<node>.DAT and INFO.<node> there.\n"
         "  /N<node>  the node number (1 when not given)\n"
         "  /V        keep the session off the sysop's screen\n"
         "  /W        on DOS 5+, release time slices by the multiplex call, not DOS idle\n"
         "Settings: VESPERAL_COM<port> (the caller's line: stdio, fd:N, telnet-fd:N, a\n"
         "device or tcp:HOST:PORT), VESPERAL_CHARSET=utf8, VESPERAL_TERMINAL=modern,\n"
         "VESPERAL_LOCAL=none.\n"
         "Exit codes: 0 an orderly end, 255 the break key, else a run-time error code\n"
         "(see VESPERAL/VESPERAL.ERR). The manual page vesperal(1) tells more.\n";
}

std::string VersionText() {
  return "vesperal " + std::string(ProgramVersion) + " (Kell's Duskhaven Church Version 1.00)\n";
}

}  // namespace church
