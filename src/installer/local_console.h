#pragma once
// The installer's console: the local text screen (mirrored on the sysop's terminal) and the
// local keyboard, with the text-mode operations the installer uses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace installer {

void ClearScreen();  // in the current colour; the cursor to the top left
// Sets the text colour (0 to 15, plus 16 for blinking); the background stays.
void TextColour(std::uint8_t colour);
void Write(std::string_view text);
void WriteLine(std::string_view text = {});
// Reads a line typed on the keyboard, shown as it is typed, ended by Enter (which ends the
// line on the screen too). Backspace takes back the last character; keys beyond max_length
// characters are neither kept nor shown, nor are other control keys and keys without a
// character.
std::string ReadLine(std::size_t max_length);
// Waits for one key, not shown; a key without a character reads as 0.
std::uint8_t ReadKey();

}  // namespace installer
