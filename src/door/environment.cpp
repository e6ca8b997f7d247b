#include "door/environment.h"

namespace door {

std::uint8_t MultitaskerKind = 0;

// Placeholders until the detection exists.
void DetectMultitasker() {}
void CheckDesqviewApi() {}
void DesqviewPause() {}
void ShowMultitasker() {}
bool DetectRip() { return false; }
std::uint8_t VideoAdapterKind() { return 3; }
std::uint8_t CharacterHeight() { return 16; }
void CursorOff() {}
void CursorNormal() {}

}  // namespace door
