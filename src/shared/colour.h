#pragma once
// Colour numbers of the PC text screen: a foreground 0 to 31 (0-7 normal, +8 bright,
// +16 blinking) and a background 0 to 7.

#include <cstdint>

namespace shared {

enum Colour : std::uint8_t {
  Black = 0,
  Blue = 1,
  Green = 2,
  Cyan = 3,
  Red = 4,
  Magenta = 5,
  Brown = 6,
  LightGrey = 7,
  DarkGrey = 8,
  LightBlue = 9,
  LightGreen = 10,
  LightCyan = 11,
  LightRed = 12,
  LightMagenta = 13,
  Yellow = 14,
  White = 15,
  Blink = 16,
};

inline constexpr std::uint8_t MaxForeground = 31;
inline constexpr std::uint8_t MaxBackground = 7;

}  // namespace shared
