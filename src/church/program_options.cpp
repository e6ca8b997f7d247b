/*
 * Decides from the command line what the program does and holds the texts for help and version.
 * The arguments are scanned from left to right and the first recognised option wins, so the order
 * in which they are given matters. Nothing is printed or opened here; the caller acts on the
 * result.
 */
#include "church/program_options.h"

#include <charconv>

#include "church/version.h"

namespace church {

ProgramChoice ChooseAction(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Options must match exactly. "/N3 --version" gives the version, and "--watch 5 --help"
    // watches node 5 because the scan ends there.
    if (argument == "--help") return {ProgramAction::Help};
    if (argument == "--version") return {ProgramAction::Version};
    if (argument == "--nodes") return {ProgramAction::Nodes};
    if (argument == "--watch") {
      int node = 0;
      const std::string next = i + 1 < arguments.size() ? arguments[i + 1] : "";
      auto [end, failure] = std::from_chars(next.data(), next.data() + next.size(), node);
      // The whole argument must be a number: "12x" parses as 12 but stops before the x, so it is
      // refused, as are "0" and "256". When --watch comes last there is nothing to parse, and
      // from_chars reports a failure.
      if (failure != std::errc() || end != next.data() + next.size() || node < 1 || node > 255)
        return {ProgramAction::WrongOption};
      return {ProgramAction::Watch, node};
    }
  }
  // Unrecognised arguments, a mistyped option included, are not rejected here but lead to the
  // door.
  return {ProgramAction::Door};
}

std::string UsageText() {
  return "Usage: vesperal /N<node> [/V] [/W]\n"
         "       vesperal --watch <node>   attach this terminal to a node's sysop console\n"
         "       vesperal --nodes          list the nodes with a console socket here\n"
         "       vesperal --help | --version\n"
         "Kell's Duskhaven Church, a door for LORD. Run it with the LORD directory as the\n"
         "current directory; it reads NODE<node>.DAT and INFO.<node> there.\n"
         "  /N<node>  the node number (1 when not given)\n"
         "  /V        keep the session off the sysop's screen\n"
         "  /W        on DOS 5+, release time slices by the multiplex call, not DOS idle\n"
         "Settings: VESPERAL_COM<port> (the caller's line: stdio, fd:N, telnet-fd:N, a\n"
         "device or tcp:HOST:PORT), VESPERAL_CHARSET=utf8, VESPERAL_TERMINAL=modern,\n"
         "VESPERAL_LOCAL=none or socket (the sysop's console on VESPERAL/NODE<node>.SOCK).\n"
         "Exit codes: 0 an orderly end, 255 the break key, else a run-time error code\n"
         "(see VESPERAL/VESPERAL.ERR). The manual page vesperal(1) tells more.\n";
}

std::string VersionText() {
  return "vesperal " + std::string(ProgramVersion) + " (Kell's Duskhaven Church Version 1.00)\n";
}

}  // namespace church
