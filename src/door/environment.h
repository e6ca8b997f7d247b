#pragma once
// What the door runs under and whom it talks to: the multitasker, the caller's terminal (RIP)
// and the local video adapter's cursor. Everything is asked through the PC's interrupt
// services, so a platform without a multitasker or an EGA simply answers "nothing found".

#include <cstdint>

namespace door {

// 0 none, 1 DESQview, 2 Windows enhanced mode, 3 OS/2, 4 Windows NT, 5 DOS 5+ releasing time
// through the multiplex interrupt, 6 DOS 5+ releasing time through the DOS idle interrupt.
extern std::uint8_t MultitaskerKind;

// Program initialisation: decides MultitaskerKind (never 6).
void DetectMultitasker();
// Door start-up: enables DesqviewPause when DESQview's programming interface answers.
void CheckDesqviewApi();
// Gives up the rest of the time slice to DESQview; nothing unless CheckDesqviewApi succeeded.
void DesqviewPause();
// Gives up the time slice the way MultitaskerKind calls for.
void DoorReleaseTimeSlice();
// Tells the sysop, on the local screen only, which multitasker was found.
void ShowMultitasker();
// Asks the caller's terminal whether it speaks RIP; false at once in a local session.
bool DetectRip();

// 0 monochrome, 1 colour graphics, 2 EGA/VGA with a monochrome display, 3 with a colour one.
std::uint8_t VideoAdapterKind();
// Scan lines per character cell of the local adapter.
std::uint8_t CharacterHeight();
// Hides the local cursor.
void CursorOff();
// Shows the local cursor as an underline on the last two scan lines of the cell.
void CursorNormal();

}  // namespace door
