// VESPINST: installs the Duskhaven Church door into a LORD directory, or removes its entry from
// the host game's list of in-game modules. Run on the sysop's terminal.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installer/error_report.h"
#include "installer/installer.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/runtime.h"
#include "platform/host/console/keyboard.h"
#include "platform/host/console/sysop_console.h"
#include "platform/host/line/channel.h"
#include "platform/host/loop/event_loop.h"

namespace {

constexpr std::string_view Help =
    "Usage: vespinst\n"
    "Installs the Duskhaven Church door for LORD. Copy VESPINST.EXE and VESPZIP.EXE into the\n"
    "LORD directory, start VESPINST.EXE there on the sysop's terminal and choose 1 (New\n"
    "Installation); choose 3 (Uninstall) from the VESPERAL directory to remove the door from\n"
    "3RDPARTY.DAT again.\n"
    "\n"
    "A directory typed with a drive letter, such as C:\\BBS\\LORD, is looked for below the\n"
    "directory that VESPINST_DRIVE_C names (for every drive letter A to Z); drive C: is the\n"
    "root of the file system when VESPINST_DRIVE_C is not set. Letter case does not matter.\n";

// Drive X: is the directory that VESPINST_DRIVE_X names; C: is "/" unless set (to nothing, for
// no drive C: at all).
void MapDrivesFromEnvironment() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("VESPINST_DRIVE_") + letter;
    const char* value = std::getenv(name.c_str());
    if (value != nullptr) {
      platform::MapDrive(letter, value);
    } else if (letter == 'C') {
      platform::MapDrive(letter, "/");
    }
  }
}

void Body() {
  installer::InstallErrorReport();
  installer::RunInstaller();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::string_view option = argv[1];
    if (option == "--help" || option == "-h") {
      std::fputs(Help.data(), stdout);
      return 0;
    }
    std::fprintf(stderr, "vespinst: takes no arguments, not \"%s\" (see vespinst --help)\n",
                 argv[1]);
    return 2;
  }
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
    std::fputs("vespinst: start it on the sysop's terminal (standard input and output)\n", stderr);
    return 1;
  }
  platform::StartEventLoop();
  MapDrivesFromEnvironment();
  platform::SetCallerPort(0);  // no caller: the terminal is the sysop's alone
  // The door's setting for a headless local side does not apply: the installer needs the
  // terminal.
  unsetenv("VESPERAL_LOCAL");
  platform::AttachSysopConsole();
  if (platform::LocalKeyboard().PollDescriptor() < 0) {
    std::fputs("vespinst: cannot use this terminal for keys (its modes cannot be set)\n", stderr);
    return 1;
  }
  int exit_code = platform::RunProgram(Body);
  platform::RestoreSysopConsole();
  return exit_code;
}
