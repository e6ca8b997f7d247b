#pragma once
// What the door runs under and whom it talks to: the multitasker, the caller's terminal (RIP)
// and the local video adapter's cursor.

#include <cstdint>

namespace door {

extern std::uint8_t MultitaskerKind;

void DetectMultitasker();
void CheckDesqviewApi();
void DesqviewPause();
void ShowMultitasker();
bool DetectRip();
std::uint8_t VideoAdapterKind();
std::uint8_t CharacterHeight();
void CursorOff();
void CursorNormal();

}  // namespace door
