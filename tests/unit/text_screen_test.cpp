// The local text screen model: window, cursor, control characters and scrolling.

#include "platform/pc/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::TextScreen;

// Columns and rows count from 1. Trailing blanks are cut so that tests can name just the visible
// text; on a blank row find_last_not_of gives npos, which plus 1 is 0, and the result is empty.
std::string Row(const TextScreen& screen, int row, int first = 1, int last = TextScreen::Columns) {
  std::string text;
  for (int column = first; column <= last; ++column)
    text += static_cast<char>(screen.At(column, row).Char);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(TextScreenModel, WritesGlyphsInTheCurrentAttributeAndWrapsAtTheRightEdge) {
  TextScreen screen;
  screen.SetAttribute(0x1E);
  // The 79 letters and the b fill row 1, so c, 0x01 and the tab take columns 1 to 3 of row 2. The
  // cursor ends at column 4, whose cell still has the initial attribute 0x07.
  screen.Write(std::string(79, 'a') + "bc\x01\t");
  EXPECT_EQ(Row(screen, 1), std::string(79, 'a') + "b");
  EXPECT_EQ(Row(screen, 2), "c\x01\t") << "control bytes without a meaning are glyphs";
  EXPECT_EQ(screen.At(2, 2).Attr, 0x1E);
  EXPECT_EQ(screen.At(4, 2).Attr, 0x07);
  EXPECT_EQ(screen.WhereX(), 4);

  // Writing the last column moves the cursor on at once, as the PC does.
  TextScreen exact;
  exact.Write(std::string(80, 'x'));
  EXPECT_EQ(exact.WhereX(), 1);
  EXPECT_EQ(exact.WhereY(), 2);
}

TEST(TextScreenModel, ControlCharactersMoveTheCursorInsideTheWindow) {
  TextScreen screen;
  // A window of 20 columns and 4 rows; setting it puts the cursor at its top left corner.
  // CursorColumn and CursorRow count from the screen's corner, WhereX and WhereY from the
  // window's.
  screen.SetWindow(11, 5, 30, 8);
  EXPECT_EQ(screen.CursorColumn(), 11);
  EXPECT_EQ(screen.CursorRow(), 5);
  // Backspace only moves: two of them take the cursor from column 4 to column 2, where X replaces
  // the b and the c stays.
  screen.Write("abc\b\bX");
  EXPECT_EQ(Row(screen, 5), std::string(10, ' ') + "aXc");
  screen.Write("\b\b\b\b\b");
  EXPECT_EQ(screen.WhereX(), 1) << "backspace stops at the window's left edge";
  // CR returns to column 1, q is written there, and LF goes down in column 2. The r therefore
  // stands in screen column 12, after eleven blanks.
  screen.Write("\rq\nr");
  EXPECT_EQ(Row(screen, 5), std::string(10, ' ') + "qXc");
  EXPECT_EQ(Row(screen, 6), std::string(11, ' ') + "r") << "LF keeps the column";
  std::uint64_t changes = screen.ChangeCount();
  screen.Write("\a\a");
  EXPECT_EQ(screen.BeepCount(), 2u);
  EXPECT_EQ(Row(screen, 6), std::string(11, ' ') + "r") << "a beep leaves no trace";
  screen.WriteLineEnd();
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 3);
  EXPECT_GT(screen.ChangeCount(), changes);
  // A long text wraps to the window's next row, not the screen's.
  screen.Write(std::string(25, 'w'));
  EXPECT_EQ(Row(screen, 7), std::string(10, ' ') + std::string(20, 'w'));
  EXPECT_EQ(Row(screen, 8), std::string(10, ' ') + "wwwww");
}

TEST(TextScreenModel, ALineFeedOnTheWindowsLastRowScrollsOnlyTheWindow) {
  TextScreen screen;
  screen.Write(std::string(80, '#'));  // row 1, outside the window below
  screen.SetWindow(1, 2, 40, 4);
  // The three words fill the window's three rows, screen rows 2 to 4, so the next line feed has to
  // scroll.
  screen.Write("one\r\ntwo\r\nthree");
  // The window is 40 columns wide, so column 50 is refused although the screen has it. The cursor
  // stays behind "three" on the last row, which the line feed below relies on.
  screen.GotoXY(50, 1);  // outside: ignored
  screen.SetAttribute(0x20);
  screen.Write("\r\nfour");
  EXPECT_EQ(Row(screen, 1), std::string(80, '#'));
  EXPECT_EQ(Row(screen, 2), "two");
  EXPECT_EQ(Row(screen, 3), "three");
  EXPECT_EQ(Row(screen, 4), "four");
  // Column 10 lies beyond the word "four", so its colour can come only from the blank row the
  // scroll brought in.
  EXPECT_EQ(screen.At(10, 4).Attr, 0x20) << "the new row takes the current attribute";
  EXPECT_EQ(screen.At(50, 4).Attr, 0x07) << "cells right of the window do not move";
  EXPECT_EQ(screen.WhereY(), 3);
}

// Rows that fill the window to its last column scroll whole, for the full screen and for a
// window inside it: a scroll that moved a column too few would leave the old last column behind.
TEST(TextScreenModel, AScrollMovesRowsThatReachTheWindowsLastColumn) {
  // The two windows differ in what stands beside them: the full width has no cells outside, while
  // columns 11 to 30 leave 10 on the left and 50 on the right that must keep their marks.
  for (auto [left, right] : {std::pair{1, 80}, std::pair{11, 30}}) {
    SCOPED_TRACE(testing::Message() << "window columns " << left << " to " << right);
    TextScreen screen;
    for (int row = 1; row <= 5; ++row) {
      screen.GotoXY(1, row);
      screen.Write(std::string(row == 5 ? 79 : 80, '#'));
    }
    screen.SetWindow(left, 2, right, 4);
    std::size_t width = static_cast<std::size_t>(right - left + 1);
    // Each letter fills one row, and its last column wraps the cursor on. From C on, that wrap
    // happens on the window's third row and scrolls. A, B and C leave in turn, and D, E and a
    // blank row remain.
    for (char letter : std::string("ABCDE")) {
      screen.Write(std::string(width - 1, letter));
      // Adding 32 makes the letter lower case, so the last column differs from the rest of its row
      // and a cell left behind there would show.
      screen.Write(std::string(1, static_cast<char>(letter + 32)));  // the last column
    }
    std::string outside_left(static_cast<std::size_t>(left - 1), '#');
    std::string outside_right(static_cast<std::size_t>(80 - right), '#');
    EXPECT_EQ(Row(screen, 1), std::string(80, '#'));
    EXPECT_EQ(Row(screen, 2), outside_left + std::string(width - 1, 'D') + "d" + outside_right);
    EXPECT_EQ(Row(screen, 3), outside_left + std::string(width - 1, 'E') + "e" + outside_right);
    // Row cuts trailing blanks, so the expected text is cut the same way. For the full width it
    // becomes empty; for the inner window the marks on the right keep it whole.
    std::string blank_row = outside_left + std::string(width, ' ') + outside_right;
    EXPECT_EQ(Row(screen, 4), blank_row.substr(0, blank_row.find_last_not_of(' ') + 1));
    EXPECT_EQ(Row(screen, 5), std::string(79, '#'));
  }
}

TEST(TextScreenModel, PositionsAreRelativeToTheWindowAndIgnoredOutsideIt) {
  TextScreen screen;
  screen.SetWindow(1, 1, 80, 23);
  screen.GotoXY(5, 7);
  // Each position misses the 80 by 23 window by one edge: column 0, row 0, column 81, row 24 and a
  // negative column. Row 24 exists on the screen, but the window's height is what counts.
  for (auto [column, row] : {std::pair{0, 1}, {1, 0}, {81, 1}, {1, 24}, {-3, 2}}) {
    screen.GotoXY(column, row);
    EXPECT_EQ(screen.WhereX(), 5) << column << "," << row;
    EXPECT_EQ(screen.WhereY(), 7) << column << "," << row;
  }
  screen.SetWindow(21, 11, 40, 15);
  // Column 20 and row 5 are the last ones of this window, and both still count as inside: 21 + 20
  // - 1 is 40 and 11 + 5 - 1 is 15.
  screen.GotoXY(20, 5);
  EXPECT_EQ(screen.CursorColumn(), 40);
  EXPECT_EQ(screen.CursorRow(), 15);
  screen.SetWindow(0, 1, 80, 25);  // does not fit: ignored
  // Left of 30 and right of 20 are each on the screen, but in the wrong order, so this window is
  // ignored as well.
  screen.SetWindow(30, 1, 20, 25);
  EXPECT_EQ(screen.WindowLeft(), 21);
  EXPECT_EQ(screen.WindowBottom(), 15);
}

TEST(TextScreenModel, ClearsTheWindowAndTheRestOfTheRowInTheCurrentAttribute) {
  TextScreen screen;
  // The last of the 25 writes wraps on the bottom row and scrolls, which leaves row 25 blank. The
  // rows checked below, 3, 4 and 10, are full.
  for (int row = 0; row < 25; ++row) screen.Write(std::string(80, 'x'));
  screen.SetWindow(11, 3, 20, 4);
  screen.SetAttribute(0x47);
  screen.ClearWindow();
  // String positions count from 0, so position 10 is column 11, and ten blanks cover the window's
  // columns 11 to 20. The letters on both sides stay.
  EXPECT_EQ(Row(screen, 3), std::string(80, 'x').replace(10, 10, 10, ' '));
  EXPECT_EQ(screen.At(11, 4).Attr, 0x47);
  EXPECT_EQ(screen.WhereX(), 1);
  screen.SetWindow(1, 1, 80, 25);
  screen.GotoXY(75, 10);
  screen.ClearToEndOfLine();
  EXPECT_EQ(Row(screen, 10), std::string(74, 'x'));
  EXPECT_EQ(screen.WhereX(), 75) << "the cursor stays";
  EXPECT_EQ(screen.At(80, 10).Attr, 0x47);
}

TEST(TextScreenModel, CursorShapeAndVideoMode) {
  TextScreen screen;
  EXPECT_FALSE(screen.CursorHidden());
  screen.SetCursorShape(0x20, 0x00);
  EXPECT_TRUE(screen.CursorHidden());
  screen.SetCursorShape(6, 7);
  EXPECT_FALSE(screen.CursorHidden());
  screen.SetWindow(5, 5, 10, 10);
  screen.SetAttribute(0x1F);
  screen.Write("zz");
  // Setting the mode puts back the full window and clears the screen in 0x07, not in the current
  // 0x1F. The cell at column 5, row 5 held a z until then.
  screen.SetVideoMode(3);
  EXPECT_EQ(screen.VideoMode(), 3);
  EXPECT_EQ(screen.WindowLeft(), 1);
  EXPECT_EQ(screen.WindowBottom(), 25);
  EXPECT_EQ(screen.At(5, 5), (TextScreen::Cell{' ', 0x07}));
}

}  // namespace
