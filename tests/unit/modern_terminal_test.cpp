// The xterm-class caller's terminal: Delete erases, UTF-8 typed becomes code page 437, a clear
// screen homes the cursor; and the channel applies it only when asked.

#include "platform/host/line/modern_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

struct Translation {
  std::vector<std::string> Pieces;  // given in this many reads or writes
  std::string Result;
};

TEST(ModernTerminal, InputDeleteErasesAndUtf8BecomesCodePage437) {
  for (const Translation& test : std::vector<Translation>{
           {{"Nax\x7f"}, "Nax\x08"},
           {{"Jos\xC3\xA9"}, "Jos\x82"},                // e acute
           {{"\xE2\x96\x91\xE2\x95\x94"}, "\xB0\xC9"},  // a shade and a double corner
           {{"a\xC3", "\xA9", "b"},
            "a\x82"
            "b"},                         // a character cut between two reads
           {{"\xE2\x82", "\xAC!"}, "!"},  // the euro sign has no glyph
           {{"\xF0\x9F\x99\x82x"}, "x"},  // nor has a smiley beyond the plane
           {{"\xC3x"}, "\xC3x"},          // not UTF-8: the byte as it is
           {{"\x1b[A\r\x08"}, "\x1b[A\r\x08"},
       }) {
    platform::ModernTerminal terminal;
    std::vector<std::uint8_t> out;
    for (const std::string& piece : test.Pieces) terminal.TranslateInput(Bytes(piece), out);
    EXPECT_EQ(Text(out), test.Result) << test.Pieces[0];
  }
}

TEST(ModernTerminal, OutputClearScreenIsFollowedByCursorHome) {
  for (const Translation& test : std::vector<Translation>{
           {{"\x1b[2J"}, "\x1b[2J\x1b[H"},
           {{"a\x1b[2Jb\x1b[2J"}, "a\x1b[2J\x1b[Hb\x1b[2J\x1b[H"},
           {{"\x1b[", "2", "J"}, "\x1b[2J\x1b[H"},  // cut between writes
           {{"\x1b\x1b[2J"}, "\x1b\x1b[2J\x1b[H"},
           {{"\x1b[2K\x1b[J\x1b[0;2J\x7f\xB0"}, "\x1b[2K\x1b[J\x1b[0;2J\x7f\xB0"},
       }) {
    platform::ModernTerminal terminal;
    std::vector<std::uint8_t> out;
    for (const std::string& piece : test.Pieces) terminal.TranslateOutput(Bytes(piece), out);
    EXPECT_EQ(Text(out), test.Result) << test.Pieces[0];
  }
}

}  // namespace
