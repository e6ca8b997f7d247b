#pragma once
// VESPINST's steps: the menu, a new installation into the host game's directory and the
// removal of the door's entry from the host game's list of in-game modules.

namespace installer {

// The program's body: clears the screen, runs the menu until Q, ends with exit code 0.
void RunInstaller();

void Menu();
void NewInstallation();
// Asks for the host directory, enters it, makes VESPERAL there, moves the two programs into it
// and enters VESPERAL.
void HostDirectoryStep();
void Uninstall();
void WaitForKey();  // "Hit Any Key"

}  // namespace installer
