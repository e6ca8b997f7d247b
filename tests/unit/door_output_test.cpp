// Console output as the caller receives it and as the local screen shows it.

#include <gtest/gtest.h>

#include <string>

#include "door/output.h"
#include "door_console_fixture.h"

namespace {

using console_test::DoorConsoleTest;

// Tests of console output, comparing the bytes sent to the scripted caller with the text,
// attributes and cursor of the local screen. The colour calls compare a request with the current
// colours held in door::Door, send just the ANSI sequence that the change needs, and record the
// new pair. Shared flags in door::Door choose the paths: local mode sends nothing, a switched-off
// local screen hides texts, and mono keeps the local attribute. Tests that need such a state set
// those fields before the calls.
class DoorOutputTest : public DoorConsoleTest {};

enum class ColourCall { Colour, Foreground, Background };

// One colour call with the colours before it, the bytes it must send and the colours after it.
// Foreground and background calls take their single argument from foreground, also when it is a
// background colour.
struct ColourCase {
  std::uint8_t from_foreground, from_background;
  ColourCall call;
  std::uint8_t foreground, background;  // the argument(s) of the call
  std::string sent;
  std::uint8_t to_foreground, to_background;
};

TEST_F(DoorOutputTest, ColourChangesSendTheirAnsiSequencesAndFollowTheCurrentColours) {
  // Foregrounds run from 0 to 31, where 8 adds brightness and 16 blinking, and backgrounds from 0
  // to 7; a call outside these ranges changes nothing. Brightness or blinking is dropped by the
  // reset code 0, which also resets the background, so a background other than black is sent
  // again: 14 on 1 to 2 on 1 gives 0;32;44. Colour 7 on black is what the reset itself leaves, so
  // it needs no further code. The colour digits follow the ANSI order, so background 1 becomes 44.
  const std::vector<ColourCase> cases = {
      {7, 0, ColourCall::Colour, 14, 1, "\x1b[1;33;44m", 14, 1},
      {14, 1, ColourCall::Colour, 2, 0, "\x1b[0;32m", 2, 0},
      {14, 1, ColourCall::Colour, 2, 1, "\x1b[0;32;44m", 2, 1},
      {11, 0, ColourCall::Colour, 11, 6, "\x1b[43m", 11, 6},
      {14, 1, ColourCall::Colour, 7, 0, "\x1b[0m", 7, 0},
      {28, 5, ColourCall::Colour, 7, 0, "\x1b[0m", 7, 0},
      {7, 0, ColourCall::Colour, 7, 0, "", 7, 0},
      {7, 0, ColourCall::Colour, 32, 0, "", 7, 0},
      {7, 0, ColourCall::Colour, 3, 8, "", 7, 0},
      {7, 0, ColourCall::Colour, 15, 0, "\x1b[1;37m", 15, 0},
      {7, 0, ColourCall::Colour, 15, 1, "\x1b[1;37;44m", 15, 1},
      {15, 4, ColourCall::Colour, 2, 0, "\x1b[0;32m", 2, 0},
      {15, 1, ColourCall::Colour, 2, 4, "\x1b[0;32;41m", 2, 4},
      {7, 0, ColourCall::Colour, 28, 2, "\x1b[1;5;31;42m", 28, 2},
      {7, 0, ColourCall::Colour, 0, 6, "\x1b[30;43m", 0, 6},
      {12, 2, ColourCall::Foreground, 28, 0, "\x1b[5;31m", 28, 2},
      {7, 3, ColourCall::Background, 0, 0, "\x1b[0m", 7, 0},
      {7, 0, ColourCall::Background, 0, 0, "", 7, 0},
      {14, 1, ColourCall::Background, 4, 0, "\x1b[41m", 14, 4},
      {14, 1, ColourCall::Background, 0, 0, "\x1b[40m", 14, 0},
      {7, 0, ColourCall::Background, 8, 0, "", 7, 0},
      {14, 1, ColourCall::Foreground, 7, 0, "\x1b[0;37;44m", 7, 1},
      {14, 0, ColourCall::Foreground, 7, 0, "\x1b[0m", 7, 0},
      {7, 0, ColourCall::Foreground, 20, 0, "\x1b[5;31m", 20, 0},
      {20, 0, ColourCall::Foreground, 22, 0, "\x1b[33m", 22, 0},
      {25, 0, ColourCall::Foreground, 9, 0, "\x1b[0;1;34m", 9, 0},
      {28, 1, ColourCall::Foreground, 16, 0, "\x1b[0;5;30;44m", 16, 1},
      {18, 0, ColourCall::Foreground, 24, 0, "\x1b[1;30m", 24, 0},
      {11, 0, ColourCall::Foreground, 14, 0, "\x1b[33m", 14, 0},
      {9, 0, ColourCall::Foreground, 25, 0, "\x1b[5;34m", 25, 0},
      {7, 0, ColourCall::Foreground, 32, 0, "", 7, 0},
      {7, 0, ColourCall::Foreground, 7, 0, "", 7, 0},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << int{c.from_foreground} << " on "
                                    << int{c.from_background} << ", call " << int(c.call)
                                    << " with " << int{c.foreground} << ", " << int{c.background});
    // Writing the fields directly sets the starting colours without sending anything.
    door::Door.CurrentForeground = c.from_foreground;
    door::Door.CurrentBackground = c.from_background;
    caller->Sent.clear();
    switch (c.call) {
      case ColourCall::Colour:
        door::DoorSetColour(c.foreground, c.background);
        break;
      case ColourCall::Foreground:
        door::DoorSetForeground(c.foreground);
        break;
      case ColourCall::Background:
        door::DoorSetBackground(c.foreground);
        break;
    }
    EXPECT_EQ(caller->Sent, c.sent);
    EXPECT_EQ(door::Door.CurrentForeground, c.to_foreground);
    EXPECT_EQ(door::Door.CurrentBackground, c.to_background);
  }
}

// Every cell of the prefix table, by the class of the new foreground (row) and of the current
// one (column): normal, bright, blinking, blinking and bright. Blue to green within each class,
// on black, so that nothing but the prefix and the green code is sent.
TEST_F(DoorOutputTest, EveryCellOfThePrefixTableLeadsTheForegroundCode) {
  // An attribute that is only gained gets its own code, while one that must go needs 0 first and
  // then the remaining ones again: from blinking and bright to bright gives 0;1; but from blinking
  // to both gives 1; alone.
  const char* prefixes[4][4] = {
      {"", "0;", "0;", "0;"},
      {"1;", "", "0;1;", "0;1;"},
      {"5;", "0;5;", "", "0;5;"},
      {"1;5;", "5;", "1;", ""},
  };
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      // Adding 8 per class to blue 1 and green 2 gives 25 and 26 for the last class.
      auto blue = static_cast<std::uint8_t>(column * 8 + 1);
      auto green = static_cast<std::uint8_t>(row * 8 + 2);
      door::Door.CurrentForeground = blue;
      door::Door.CurrentBackground = 0;
      caller->Sent.clear();
      door::DoorSetForeground(green);
      EXPECT_EQ(caller->Sent, std::string("\x1b[") + prefixes[row][column] + "32m")
          << "to " << int{green} << " from " << int{blue};
      // The call above left green as the current colour, so blue is put back; the background is
      // still 0.
      door::Door.CurrentForeground = blue;
      caller->Sent.clear();
      door::DoorSetColour(green, 3);  // both change: the background code follows
      EXPECT_EQ(caller->Sent, std::string("\x1b[") + prefixes[row][column] + "32;46m")
          << "to " << int{green} << " on cyan from " << int{blue};
    }
  }
}

TEST_F(DoorOutputTest, ASequenceOfColourCallsSkipsTheOnesThatChangeNothing) {
  door::DoorSetColour(14, 1);
  door::DoorSetColour(14, 1);
  door::DoorSetColour(2, 0);
  door::DoorSetColour(7, 0);
  door::DoorSetColour(7, 0);
  // Five calls give three sequences: 2 on 0 needs the reset because 14 was bright, and 7 on 0 is
  // the bare reset.
  EXPECT_EQ(caller->Sent, "\x1b[1;33;44m\x1b[0;32m\x1b[0m");
}

TEST_F(DoorOutputTest, TheLocalAttributeFollowsTheColours) {
  door::DoorSetColour(14, 1);
  EXPECT_EQ(platform::Screen().Attribute(), 0x1E);
  door::DoorSetColour(28, 2);  // blinking light red on green
  // Blinking is the top bit of the attribute: 28 is 16 + 12, so 0x80 + 2 * 16 + 12 = 0xAC.
  EXPECT_EQ(platform::Screen().Attribute(), 0xAC);
  door::DoorSetForeground(3);
  EXPECT_EQ(platform::Screen().Attribute(), 0x23) << "a colour below 16 clears the blink bit";
  EXPECT_EQ(door::Door.LocalForeground, 3);
  EXPECT_EQ(door::Door.LocalBackground, 2);
}

TEST_F(DoorOutputTest, TheLocalAttributeStaysWhenMonoIsConfigured) {
  door::Door.LocalColour = false;
  platform::Screen().SetAttribute(0x07);
  door::DoorSetColour(14, 1);
  door::DoorSetForeground(28);
  EXPECT_EQ(platform::Screen().Attribute(), 0x07);
  // From 14 to 28 the brightness stays and blinking is added, so no reset is sent.
  EXPECT_EQ(caller->Sent, "\x1b[1;33;44m\x1b[5;31m") << "the caller still gets every colour";
  EXPECT_EQ(door::Door.LocalForeground, 28) << "the request is recorded all the same";
  EXPECT_EQ(door::Door.LocalBackground, 1);
}

TEST_F(DoorOutputTest, TextsGoToTheCallerAndToTheLocalScreen) {
  door::DoorSetColour(10, 0);
  door::DoorWrite("Hello");
  door::DoorWriteLine(", world");
  door::DoorWrite("\xAF");
  EXPECT_EQ(caller->Sent, "\x1b[1;32mHello, world\r\n\xAF");
  EXPECT_EQ(ScreenRow(1), "Hello, world");
  EXPECT_EQ(ScreenRow(2), "\xAF");
  EXPECT_EQ(platform::Screen().At(1, 1).Attr, 0x0A);
  EXPECT_EQ(platform::Screen().WhereX(), 2);
  EXPECT_EQ(platform::Screen().WhereY(), 2);
}

TEST_F(DoorOutputTest, ALineNearTheLimitLosesItsLineEndOnlyOnTheCallersSide) {
  // The lengths fall on both sides of the limit of 255 bytes for text and line end together: 253
  // keeps both end bytes, 254 loses the LF, and 255 and 300 lose both.
  for (std::size_t length : {253u, 254u, 255u, 300u}) {
    SCOPED_TRACE(length);
    caller->Sent.clear();
    platform::Screen().ClearWindow();
    std::string text(length, 'x');
    door::DoorWriteLine(text);
    std::string expected = std::string(std::min<std::size_t>(length, 255), 'x') + "\r\n";
    EXPECT_EQ(caller->Sent, expected.substr(0, 255));
    EXPECT_EQ(platform::Screen().WhereX(), 1) << "the local line end happens";
    // From 241 to 320 characters fill four rows of 80, so the line end lands on row 5 for every
    // length here.
    EXPECT_EQ(platform::Screen().WhereY(), 5);
  }
}

TEST_F(DoorOutputTest, ClearScreenClearToEndOfLineAndCursorMovesOnBothSides) {
  door::DoorWrite("some text");
  door::DoorClearScreen();
  EXPECT_EQ(ScreenRow(1), "");
  door::DoorWrite("abcdef");
  door::DoorGotoXY(3, 1);
  door::DoorClearToEol();
  door::DoorGotoXY(10, 5);
  door::DoorWrite("*");
  // The cursor sequences give the row first, so column 3 of row 1 is sent as 1;3f.
  EXPECT_EQ(caller->Sent, "some text\x1b[2Jabcdef\x1b[1;3f\x1b[K\x1b[5;10f*");
  EXPECT_EQ(ScreenRow(1), "ab");
  EXPECT_EQ(ScreenRow(5), "         *");
}

TEST_F(DoorOutputTest, ACursorMoveOutsideTheLocalWindowIsStillSentToTheCaller) {
  platform::Screen().SetWindow(1, 1, 80, 23);
  door::DoorGotoXY(5, 7);
  door::DoorGotoXY(1, 24);
  EXPECT_EQ(caller->Sent, "\x1b[7;5f\x1b[24;1f");
  // The second move lies below the 23-row window, so the local cursor keeps the place of the
  // first.
  EXPECT_EQ(platform::Screen().WhereX(), 5);
  EXPECT_EQ(platform::Screen().WhereY(), 7);
}

TEST_F(DoorOutputTest, InLocalModeNothingIsSentAndNoCarrierIsNeeded) {
  door::Door.LocalMode = true;
  // Outside local mode this would end the program at the first output.
  caller->CarrierUp = false;
  door::DoorSetColour(14, 1);
  door::DoorWrite("local");
  door::DoorWriteLine("!");
  door::DoorClearToEol();
  door::DoorGotoXY(2, 2);
  door::DoorClearScreen();
  door::DoorSetColour(14, 1);
  EXPECT_EQ(caller->Sent, "");
  EXPECT_EQ(door::Door.CurrentForeground, 14);
  EXPECT_EQ(door::Door.CurrentBackground, 1);
  EXPECT_EQ(platform::Screen().Attribute(), 0x1E);
}

TEST_F(DoorOutputTest, ALostCarrierEndsTheProgramBeforeAnythingIsSent) {
  caller->CarrierUp = false;
  EXPECT_EQ(ExitCodeOf([] { door::DoorWrite("never"); }), 0);
  EXPECT_EQ(caller->Sent, "");
  EXPECT_EQ(ExitCodeOf([] { door::DoorSetColour(14, 1); }), 0);
  EXPECT_EQ(ExitCodeOf([] { door::DoorSendRaw(""); }), 0) << "an empty text checks too";
  EXPECT_EQ(caller->Sent, "");
}

TEST_F(DoorOutputTest, WithTheLocalScreenOffTextsOnlyMoveTheLocalCursor) {
  door::Door.LocalScreenOff = true;
  door::DoorGotoXY(10, 3);
  door::DoorWrite("abc");
  // The hidden text still counts for the cursor: column 10 plus 3 characters is 13.
  EXPECT_EQ(platform::Screen().WhereX(), 13);
  EXPECT_EQ(ScreenRow(3), "");
  door::DoorWrite(std::string(70, 'y'));  // the column would lie outside the window
  // 13 + 70 = 83 is past column 80, so the cursor stays where it was instead of wrapping.
  EXPECT_EQ(platform::Screen().WhereX(), 13);
  door::DoorWriteLine("de");
  EXPECT_EQ(platform::Screen().WhereX(), 1);
  EXPECT_EQ(platform::Screen().WhereY(), 4);
  door::DoorSetColour(14, 1);
  EXPECT_EQ(platform::Screen().Attribute(), 0x07) << "colours are not shown either";
  // Unlike under mono, the request is not even recorded for the local side.
  EXPECT_EQ(door::Door.LocalForeground, 7);
  EXPECT_EQ(caller->Sent, "\x1b[3;10fabc" + std::string(70, 'y') + "de\r\n\x1b[1;33;44m");
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(ScreenRow(row), "") << row;
}

TEST_F(DoorOutputTest, WithTheLocalScreenOffClearScreenShowsTheBannerInTheStatusColours) {
  door::Door.LocalScreenOff = true;
  door::Door.StatusForeground = 14;
  door::Door.StatusBackground = 4;
  platform::Screen().SetWindow(1, 1, 80, 23);
  door::DoorWrite("hidden");
  door::DoorClearScreen();
  EXPECT_EQ(caller->Sent, "hidden\x1b[2J");
  EXPECT_EQ(ScreenRow(10), std::string(31, ' ') + "Duskhaven Church");
  EXPECT_EQ(ScreenRow(12), std::string(25, ' ') + "Local screen mode turned off.");
  // The 31 leading spaces put the first letter in column 32; 0x4E is 14 on 4.
  EXPECT_EQ(platform::Screen().At(32, 10).Attr, 0x4E);
  EXPECT_EQ(platform::Screen().At(1, 1).Attr, 0x4E) << "the window is cleared in them too";
  EXPECT_EQ(platform::Screen().WhereX(), 1);
  EXPECT_EQ(platform::Screen().WhereY(), 1);
  // Clear to the end of the line still works locally.
  platform::Screen().GotoXY(1, 10);
  // Starting at column 1 of the banner's row, the clear must empty the whole row although texts
  // are hidden.
  door::DoorClearToEol();
  EXPECT_EQ(ScreenRow(10), "");
}

TEST_F(DoorOutputTest, SysopTextsStayOnTheLocalScreen) {
  door::LocalWrite("Checking");
  door::LocalWriteLine(" for RIP");
  EXPECT_EQ(caller->Sent, "");
  EXPECT_EQ(ScreenRow(1), "Checking for RIP");
  EXPECT_EQ(platform::Screen().WhereY(), 2);
}

TEST_F(DoorOutputTest, TheTextStreamPassesEveryCharacterOnInOrder) {
  door::DoorOutput.Open();
  std::string long_text;
  // The letters repeat every 26, so a lost or swapped character shows, and 300 exceeds the 255
  // bytes to which DoorWriteLine cuts what it sends.
  for (int i = 0; i < 300; ++i) long_text += static_cast<char>('a' + i % 26);
  door::DoorOutput << "Gold: " << 1234567L << ' ' << -5;
  door::DoorOutput.WriteLine();
  door::DoorOutput << std::string_view(long_text);
  EXPECT_EQ(caller->Sent, "Gold: 1234567 -5\r\n" + long_text);
  EXPECT_EQ(ScreenRow(1), "Gold: 1234567 -5");
  EXPECT_EQ(ScreenRow(2), long_text.substr(0, 80));
}

}  // namespace
