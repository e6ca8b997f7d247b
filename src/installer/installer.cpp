/*
 * Runs the installer's menu and takes the process's current directory through the steps of an
 * installation. File names here are relative, so the order of the directory changes decides which
 * file a step touches. HostDirectoryStep ends inside the door's directory, where the configuration
 * is written; the host's list is edited one level up, and the archive is unpacked back inside.
 */
#include "installer/installer.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "installer/local_console.h"
#include "installer/program_moves.h"
#include "installer/third_party_list.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/runtime.h"
#include "shared/ascii.h"
#include "shared/colour.h"

namespace installer {
namespace {

using shared::Colour;

constexpr std::size_t HostDirectoryLength = 80;
constexpr std::size_t AnswerLength = 40;
constexpr std::string_view DoorDirectory = "VESPERAL";
constexpr std::string_view ConfigName = "VESPERAL.CFG";

// For moves that later relative names depend on: a failure ends in a run-time error, not in work
// done in the wrong directory.
void ChangeDirectoryOrFail(std::string_view dos_path) {
  if (std::uint16_t code = platform::TryChangeDirectory(dos_path); code != 0)
    platform::RunError(code);
}

void MenuEntry(char key, std::string_view text, std::uint8_t key_colour) {
  TextColour(key_colour);
  Write(std::string(28, ' ') + key + ". ");
  TextColour(Colour::Cyan);
  Write(text);
}

}  // namespace

void RunInstaller() {
  ClearScreen();
  TextColour(Colour::Cyan);
  Menu();
}

void Menu() {
  for (;;) {
    ClearScreen();
    TextColour(Colour::Green);
    WriteLine(std::string(29, ' ') + "DUSKHAVEN CHURCH v1.00 INSTALL");
    WriteLine(std::string(29, ' ') + std::string(23, '-'));
    WriteLine();
    TextColour(Colour::White);
    WriteLine();
    WriteLine();
    MenuEntry('1', "New Installation", Colour::White);
    WriteLine();
    MenuEntry('3', "Uninstall", Colour::White);
    WriteLine();
    WriteLine();
    MenuEntry('Q', "Get Outta' Here...", Colour::Green);
    // A lower-case q counts as Q. Keys without a character read as 0 and, like other unlisted
    // keys, just redraw the menu.
    switch (shared::UpperAscii(static_cast<char>(ReadKey()))) {
      case '1':
        NewInstallation();
        break;
      case '3':
        Uninstall();
        break;
      case 'Q':
        return;
      default:
        break;
    }
  }
}

void WaitForKey() {
  TextColour(Colour::White);
  WriteLine();
  WriteLine("Hit Any Key");
  ReadKey();
  TextColour(Colour::Cyan);
}

void HostDirectoryStep() {
  Write("Please Enter Your LORD Directory (C:\\BBS\\LORD) : ");
  std::string host_directory = ReadLine(HostDirectoryLength);
  // An empty answer is refused here too, since TryChangeDirectory returns 3 for it.
  if (platform::TryChangeDirectory(host_directory) != 0) {
    TextColour(Colour::Green);
    WriteLine("INVALID DIRECTORY");
    WriteLine("Run Config Again...");
    platform::Halt(0);
  }
  // Where "back to the host directory" leads, however the typed path reached it.
  char entered[PATH_MAX];
  if (::getcwd(entered, sizeof entered) == nullptr)
    platform::RunError(platform::dos_error::PathNotFound);

  // Making the directory also fails when it is already there, so being able to enter it is the
  // test for going on with an existing one.
  if (platform::TryMakeDirectory(DoorDirectory) != 0) {
    WriteLine("ERROR CREATING VESPERAL");
    if (platform::TryChangeDirectory(DoorDirectory) != 0) {
      WriteLine("HALTING....");
      platform::Halt(0);
    }
    WriteLine("ERROR Fixed...");
    // The test above moved into VESPERAL; the programs to move are looked for in the current
    // directory, so the host directory must be current again.
    if (::chdir(entered) != 0) platform::RunError(platform::dos_error::PathNotFound);
  }
  // Must come before entering VESPERAL, because both the programs and the target directory are
  // named from the host directory.
  MoveProgramsInto(DoorDirectory);
  ChangeDirectoryOrFail(DoorDirectory);
}

void NewInstallation() {
  ClearScreen();
  TextColour(Colour::Cyan);
  WriteLine();
  WriteLine("      This is the program that will create your CFG file for VESPERAL.EXE");
  WriteLine("      to use. Be SURE that you only use this program to make ANY changes to");
  WriteLine("      these files.");
  WriteLine("      New Installations should have all the files in your LORD directory.");
  WriteLine("      This program then will create its own directory called VESPERAL and");
  WriteLine("      Then this program must be run from the LORD directory.");
  WriteLine();
  HostDirectoryStep();

  WriteLine();
  WriteLine("Please answer ALL the questions:");
  WriteLine();
  TextColour(Colour::Cyan);
  Write("Enter SysOp First Name : ");
  TextColour(Colour::Green);
  std::string first_name = ReadLine(AnswerLength);
  TextColour(Colour::Cyan);
  Write("Enter SysOp Last Name  : ");
  TextColour(Colour::Green);
  std::string last_name = ReadLine(AnswerLength);
  TextColour(Colour::Cyan);
  Write("Enter BBS Name         : ");
  TextColour(Colour::Green);
  std::string bbs_name = ReadLine(AnswerLength);

  // Created in VESPERAL, which HostDirectoryStep left current; Rewrite empties an earlier
  // configuration.
  platform::TextFile config(ConfigName);
  config.Rewrite();
  // A line is a keyword, one space and the answer as typed: "Night Owl" becomes "BBSNAME Night
  // Owl", and an empty answer leaves the keyword and the space.
  config.WriteLine("SYSOPFIRST " + first_name);
  config.WriteLine("SYSOPLAST " + last_name);
  config.WriteLine("BBSNAME " + bbs_name);
  config.Close();

  TextColour(Colour::Cyan);
  WriteLine("      CFG file is written.  Now editing 3RDPARTY.DAT");
  WaitForKey();

  // 3RDPARTY.DAT lies in the host directory, the parent of VESPERAL.
  ChangeDirectoryOrFail("..");
  AddDoorEntry();
  WriteLine("             ALL DONE!!...");
  WriteLine();

  // The archive was moved into VESPERAL, and RunUnpacker starts it from the current directory.
  ChangeDirectoryOrFail(DoorDirectory);
  WriteLine("UnZipping Files...");
  RunUnpacker();
  WaitForKey();
}

void Uninstall() {
  ClearScreen();
  TextColour(Colour::Cyan);
  WriteLine();
  WriteLine("This will remove all traces of Duskhaven Church from your 3RDPARTY.DAT!");
  WriteLine();
  // Counts on the door's directory being current, so that its parent is the host directory; a list
  // missing there ends the program with a run-time error.
  ChangeDirectoryOrFail("..");
  RemoveDoorEntry();
  WaitForKey();
}

}  // namespace installer
