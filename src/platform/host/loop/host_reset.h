#pragma once
// Everything the platform keeps for the program, and its one reset. Each piece stays with the
// part it stands in for; this is the list of them:
// - dos: the drive letters, the call that makes a file durable (the shared files' directory
//   locks belong to their lock objects and go with them);
// - host/line: the channel of each COM port (with why an opening failed and the caller's
//   port), the wait sources registered with the loop;
// - pc: the interrupt table, the I/O ports, interrupt controllers, UARTs and the interrupt
//   flag, the text screen;
// - host/console: the local keyboard, the sysop's terminal (its mirror, node and notice);
// - host/loop: the signal flags, the loop's waits, the release request, the wait guard, the
//   exit path's grace.
// The program's own single records (DoorState, the port state, the UART driver's tables, the
// run-time state) are not the platform's: their owners reset them. The signal handlers are the
// process's and stay as they are (a fuzzing engine has its own on some of the same signals).

namespace platform {

// Closes every channel and puts every piece above back as at program start: the loop's waits
// stay away until StartEventLoop installs them again. For the unit tests and the fuzz targets.
void ResetHost();

}  // namespace platform
