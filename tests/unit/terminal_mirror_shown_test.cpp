// What the sysop's terminal shows after the mirror's updates: every cell's glyph, colours and
// blink, and the cursor, read back from a terminal emulator fed with the bytes sent.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "emulated_terminal.h"
#include "platform/host/console/terminal_mirror.h"
#include "platform/host/line/code_page_437.h"

namespace {

using platform::TerminalMirror;
using platform::TextScreen;

// PC colour number to the ANSI colour index the mirror selects for it.
constexpr int kAnsiIndex[8] = {0, 4, 2, 6, 1, 5, 3, 7};

class SysopTerminal {
 public:
  void Feed(const std::string& bytes) { terminal_.Feed(bytes); }

  // Every cell and the cursor that differ from the model, one line each; empty when the
  // terminal shows the model.
  std::string Differences(const TextScreen& model) const {
    std::string differences;
    for (int row = 1; row <= TextScreen::Rows; ++row) {
      for (int column = 1; column <= TextScreen::Columns; ++column) {
        const TextScreen::Cell& cell = model.At(column, row);
        // The emulator counts rows and columns from 0, the model from 1.
        VTermScreenCell shown = terminal_.Cell(row - 1, column - 1);
        // A cell that was erased or never written has no character in the emulator and counts as a
        // space.
        char32_t glyph = shown.chars[0] != 0 ? shown.chars[0] : U' ';
        // Bits 0 to 2 of the attribute are the foreground, bit 3 makes it bright, bits 4 to 6 are
        // the background and bit 7 is blink. For 0x1E the foreground is kAnsiIndex[6] + 8 = 11 and
        // the background kAnsiIndex[1] = 4.
        int foreground = kAnsiIndex[cell.Attr & 0x07] + (cell.Attr & 0x08 ? 8 : 0);
        int background = kAnsiIndex[(cell.Attr >> 4) & 0x07];
        // The index of a colour means something only when the colour is an indexed one, so that is
        // tested before each comparison.
        bool same = glyph == platform::Cp437Glyph(cell.Char) && VTERM_COLOR_IS_INDEXED(&shown.fg) &&
                    shown.fg.indexed.idx == foreground && VTERM_COLOR_IS_INDEXED(&shown.bg) &&
                    shown.bg.indexed.idx == background &&
                    (shown.attrs.blink != 0) == ((cell.Attr & 0x80) != 0);
        if (!same) {
          differences += "cell " + std::to_string(column) + "," + std::to_string(row) + "\n";
        }
      }
    }
    VTermPos cursor = terminal_.Cursor();
    if (cursor.row != model.CursorRow() - 1 || cursor.col != model.CursorColumn() - 1)
      differences += "cursor\n";
    return differences;
  }

 private:
  tools::EmulatedTerminal terminal_{TextScreen::Rows, TextScreen::Columns};
};

using Step = std::function<void(TextScreen&)>;

// Draws after every step and checks the terminal against the model; returns the bytes sent.
std::size_t CheckEveryStep(const std::vector<Step>& steps) {
  // All three last through the whole run. Update sends only what changed, so each result is judged
  // on top of everything the earlier updates left on the terminal.
  TextScreen screen;
  TerminalMirror mirror;
  SysopTerminal terminal;
  std::size_t sent = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i](screen);
    std::string bytes = mirror.Update(screen);
    sent += bytes.size();
    terminal.Feed(bytes);
    EXPECT_EQ(terminal.Differences(screen), "") << "after step " << i;
  }
  return sent;
}

Step Attribute(std::uint8_t attribute) {
  // Captured by value, because the step runs long after the builder's arguments are gone. The
  // builders below do the same.
  return [=](TextScreen& s) { s.SetAttribute(attribute); };
}
Step Text(std::string text) {
  return [=](TextScreen& s) { s.Write(text); };
}
Step Goto(int column, int row) {
  return [=](TextScreen& s) { s.GotoXY(column, row); };
}
const Step kClearWindow = [](TextScreen& s) { s.ClearWindow(); };
const Step kClearToEnd = [](TextScreen& s) { s.ClearToEndOfLine(); };

TEST(TerminalMirrorShown, ClearedRunsLookAsIfPainted) {
  std::string full_row(80, 'x');
  // Blanks are made in different ways and colours: erased to the end of a row, written as spaces,
  // left by a window clear, blinking, and written as NUL characters. Whichever way the mirror
  // sends them, the background and blink of each cell must match. Near the end, 48 line feeds,
  // twice the height of the 24-row window, scroll its contents away.
  std::vector<Step> steps = {
      Attribute(0x1E),
      Text(full_row + full_row + "menu"),
      Goto(3, 1),
      kClearToEnd,
      Attribute(0x07),
      Goto(40, 2),
      kClearToEnd,
      Goto(1, 3),
      Text(std::string(30, ' ')),
      Attribute(0x4F),
      kClearWindow,
      Text("over red"),
      Attribute(0x87),
      Text(std::string(20, ' ') + "blinking blanks"),
      Attribute(0x07),
      Text(std::string(1, '\0') + std::string(15, '\0') + "nul blanks"),
      Attribute(0x0C),
      kClearWindow,
      Text("\xC9\xCD\xCD\xBB"),
      [](TextScreen& s) { s.SetWindow(1, 1, 80, 24); },
      Text(full_row + "\r\n\r\n\r\n" + std::string(24 * 2, '\n') + "scrolled away"),
      [](TextScreen& s) { s.SetVideoMode(3); },
  };
  CheckEveryStep(steps);
}

TEST(TerminalMirrorShown, RandomDrawingLooksTheSame) {
  // The fixed seed repeats the same drawing on each run, so a failing step number can be found
  // again. Another standard library may map the engine's numbers to ranges differently and so draw
  // something else.
  std::mt19937 random(11);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution(low, high)(random); };
  std::vector<Step> steps;
  for (int i = 0; i < 400; ++i) {
    // 6 and 7 both fall to the default, so text comes up twice as often as any other case.
    switch (pick(0, 7)) {
      case 0:
        steps.push_back(Attribute(static_cast<std::uint8_t>(pick(0, 255))));
        break;
      case 1:
        steps.push_back(Goto(pick(1, 80), pick(1, 25)));
        break;
      case 2:
        steps.push_back(kClearToEnd);
        break;
      case 3:
        // A full clear has a chance of 1 in 80, about five in the 400 steps, so drawings pile up
        // between clears.
        steps.push_back(pick(0, 9) == 0 ? kClearWindow : kClearToEnd);
        break;
      case 4:
        // Up to 100 blanks, more than a row holds, so some runs go on into the next row.
        steps.push_back(Text(std::string(pick(1, 100), ' ')));
        break;
      case 5:
        // Picks a carriage return or a line feed and repeats that one character; the two are not
        // sent as a pair.
        steps.push_back(Text(std::string(pick(1, 3), "\r\n"[pick(0, 1)])));
        break;
      default: {
        std::string text;
        // About a quarter of the characters come from the upper half of code page 437, the rest
        // from printable ASCII, so no control characters occur here.
        for (int n = pick(1, 40); n > 0; --n)
          text += static_cast<char>(pick(0, 3) == 0 ? pick(0x80, 0xFF) : pick(' ', '~'));
        steps.push_back(Text(text));
      }
    }
  }
  CheckEveryStep(steps);
}

TEST(TerminalMirrorShown, ClearingSendsTheEraseNotTheBlanks) {
  TextScreen screen;
  TerminalMirror mirror;
  screen.SetAttribute(0x1F);
  // 79 characters stay clear of the last column, so the line break alone moves to the next row.
  for (int row = 0; row < 25; ++row) screen.Write(std::string(79, '#') + "\r\n");
  // The bytes are not needed; the call brings the mirror up to date, so that the next Update
  // returns the clear alone.
  mirror.Update(screen);
  screen.ClearWindow();
  // Hide the cursor, go home, erase to the end, show the cursor. No colour is sent, because 0x1F
  // is still selected from the rows drawn before.
  EXPECT_EQ(mirror.Update(screen), "\x1b[?25l\x1b[H\x1b[J\x1b[?25h");
  screen.Write("abcdefghij");
  mirror.Update(screen);
  screen.GotoXY(3, 1);
  screen.ClearToEndOfLine();
  // The eight characters from "c" on are removed by one erase, which leaves the cursor in column
  // 3, where the model has it.
  EXPECT_EQ(mirror.Update(screen), "\x1b[?25l\x1b[1;3H\x1b[K\x1b[?25h");
}

}  // namespace
