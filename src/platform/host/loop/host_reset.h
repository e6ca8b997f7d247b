#pragma once
// Everything the host side of the platform keeps, and its one reset. Each piece stays with the
// part it stands in for; this is the list of them:
// - host/line: the channel of each COM port, the wait sources registered with the loop;
// - pc: the interrupt table, the I/O ports, interrupt controllers and UARTs, the text screen;
// - host/console: the local keyboard, the sysop's terminal;
// - host/loop: the signal flags, the release request, the wait guard, the exit path's grace.
// The program's own single records (DoorState, the port state, the UART driver's tables) are
// not the host's: their owners reset them.

namespace platform {

// Closes every channel and puts every piece above back as at program start (the loop's waits
// stay installed when the loop was started). For a new session and for every unit test.
void ResetHost();

}  // namespace platform
