#pragma once
// The sysop's terminal: the local screen's mirror and the local keyboard. It is attached once
// it is known that the terminal is not the caller's channel (or at the end of the program), and
// it is restored on every way out.

#include <string>
#include <string_view>

namespace platform {

// Why the console socket (VESPERAL_LOCAL=socket) could not be made; empty when it was, or was
// not asked for.
std::string SysopConsoleProblem();

// The node whose console socket (VESPERAL_LOCAL=socket) AttachSysopConsole makes.
void SetSysopConsoleNode(int node_number);

// Attaches the mirror and the keyboard to standard input and output when they are a terminal,
// the caller's channel does not use them and VESPERAL_LOCAL is not "none"; with
// VESPERAL_LOCAL=socket to the watcher of the node's console socket instead, whenever one is
// attached. Does nothing when called again.
void AttachSysopConsole();

// What is wrong with VESPERAL_LOCAL; empty when it is unset or "none".
std::string LocalSettingProblem();

// Brings the sysop's terminal up to date with the local screen (cheap when nothing changed);
// after the terminal was resized, clears it and draws everything again. True when it drew.
bool RefreshSysopConsole();

// A line of the program's own for the sysop (where it waits, for instance), written on the
// local screen at the cursor and drawn at once; the sysop's terminal is attached first when it
// is wanted. ClearSysopNotice takes it away again and puts the cursor back.
void ShowSysopNotice(std::string_view text);
void ClearSysopNotice();

// Puts the sysop's terminal back as it was found; safe to call more than once and from a
// signal handler's exit path.
void RestoreSysopConsole();

// Restores the terminal, then forgets the node, the notice and why the console socket could not
// be made, as at program start (tests).
void ResetSysopConsole();

}  // namespace platform
