#pragma once
// The sysop's terminal: the local screen's mirror and the local keyboard. It is attached once
// it is known that the terminal is not the caller's channel (or at the end of the program), and
// it is restored on every way out.

namespace platform {

// Attaches the mirror and the keyboard to standard input and output when they are a terminal,
// the caller's channel does not use them and VESPERAL_LOCAL is not "none". Does nothing when
// called again.
void AttachSysopConsole();

// Brings the sysop's terminal up to date with the local screen (cheap when nothing changed);
// after the terminal was resized, clears it and draws everything again.
void RefreshSysopConsole();

// Puts the sysop's terminal back as it was found; safe to call more than once and from a
// signal handler's exit path.
void RestoreSysopConsole();

}  // namespace platform
