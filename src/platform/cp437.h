#pragma once
// Code page 437, the PC's character set, as Unicode: for terminals that speak UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The glyph of a byte 80h to FFh; bytes below 80h are ASCII and map to themselves.
char32_t Cp437ToUnicode(std::uint8_t byte);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& text, char32_t code_point);

// Bytes 80h to FFh become their glyphs in UTF-8; ASCII, control bytes included, stays as it is.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace platform
