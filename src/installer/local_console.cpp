/*
 * Gives the installer its text output and line input on top of the platform's screen and keyboard;
 * ReadLine does its own echo and editing because ReadKey shows nothing.
 */
#include "installer/local_console.h"

#include "platform/host/console/keyboard.h"
#include "platform/pc/text_screen.h"

namespace installer {
namespace {

constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Enter = 13;
constexpr std::uint8_t Delete = 127;

}  // namespace

void ClearScreen() {
  platform::Screen().ClearWindow();
}

void TextColour(std::uint8_t colour) {
  platform::TextScreen& screen = platform::Screen();
  // Bits 4 to 6 keep the background, and bit 7 is set afresh for blinking. With attribute 17h,
  // colour 20 (16 + 4) gives 94h and colour 4 gives 14h.
  auto attribute = static_cast<std::uint8_t>((screen.Attribute() & 0x70) | (colour & 0x0F) |
                                             ((colour & 0x10) != 0 ? 0x80 : 0));
  screen.SetAttribute(attribute);
}

void Write(std::string_view text) {
  platform::Screen().Write(text);
}

void WriteLine(std::string_view text) {
  Write(text);
  platform::Screen().WriteLineEnd();
}

std::string ReadLine(std::size_t max_length) {
  std::string line;
  for (std::uint8_t key = ReadKey(); key != Enter; key = ReadKey()) {
    if (key == Backspace) {
      // On an empty line Backspace does nothing, so the cursor cannot run back into the prompt.
      if (!line.empty()) {
        line.pop_back();
        Write("\b \b");
      }
    } else if (key >= ' ' && key != Delete && line.size() < max_length) {
      line.push_back(static_cast<char>(key));
      Write(std::string_view(line).substr(line.size() - 1));
    }
  }
  platform::Screen().WriteLineEnd();
  return line;
}

std::uint8_t ReadKey() {
  platform::Keyboard& keyboard = platform::LocalKeyboard();
  std::uint8_t key = keyboard.ReadKey();
  // Taken here so that the next call does not return it as a typed character; the KeyPressed test
  // avoids waiting when no second byte follows.
  if (key == 0 && keyboard.KeyPressed()) keyboard.ReadKey();  // the scan code
  return key;
}

}  // namespace installer
