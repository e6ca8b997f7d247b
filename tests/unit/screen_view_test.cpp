// A smaller terminal's view of the screen: which rows it shows, how a wide row is fitted, where
// the cursor goes, and that beeps and the note pass through.

#include "platform/host/console/screen_view.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/host/console/terminal_mirror.h"

namespace {

using platform::ScreenView;
using platform::TextScreen;

// Trailing blanks are dropped. On a blank row find_last_not_of gives npos, which plus 1 wraps to
// 0, so the whole text is erased and the result is empty.
std::string ViewRow(const TextScreen& view, int row, int columns) {
  std::string text;
  for (int column = 1; column <= columns; ++column)
    text += static_cast<char>(view.At(column, row).Char);
  return text.erase(text.find_last_not_of(' ') + 1);
}

// The session's layout: text rows 1 to 23 in the window, the status rows 24 and 25 below it.
TextScreen Session() {
  TextScreen screen;
  for (int row = 1; row <= 23; ++row) {
    screen.GotoXY(1, row);
    screen.Write("row " + std::to_string(row));
  }
  screen.GotoXY(1, 24);
  screen.Write("NAME");
  screen.GotoXY(30, 24);
  screen.Write("Title - Node 1");
  screen.GotoXY(72, 24);
  screen.Write("29:59");
  screen.GotoXY(1, 25);
  screen.Write("legend");
  // Narrowed last, after the status rows outside the window have been written.
  screen.SetWindow(1, 1, 80, 23);
  return screen;
}

TEST(ScreenView, EightyByTwentyFourDropsOnlyTheLegend) {
  TextScreen screen = Session();
  screen.GotoXY(5, 23);
  ScreenView view;
  view.SetTerminalSize(80, 24);
  ASSERT_TRUE(view.Needed());
  const TextScreen& shown = view.Compose(screen, "");
  EXPECT_EQ(ViewRow(shown, 1, 80), "row 1");
  EXPECT_EQ(ViewRow(shown, 23, 80), "row 23");
  EXPECT_EQ(ViewRow(shown, 24, 80), ViewRow(screen, 24, 80));
  EXPECT_EQ(shown.CursorColumn(), 5);
  EXPECT_EQ(shown.CursorRow(), 23);
}

TEST(ScreenView, ANarrowShortTerminalFollowsTheCursorAndFitsTheStatusRow) {
  TextScreen screen = Session();
  ScreenView view;
  // Ten rows leave nine for text above the status row. With the cursor on row 20 as the ninth, the
  // first row shown is 20 - 9 + 1 = 12.
  view.SetTerminalSize(40, 10);
  screen.GotoXY(3, 20);
  const TextScreen& low = view.Compose(screen, "");
  EXPECT_EQ(ViewRow(low, 9, 40), "row 20") << "the cursor's row is the last text row";
  EXPECT_EQ(ViewRow(low, 1, 40), "row 12");
  EXPECT_EQ(low.CursorRow(), 9);
  // The full row has 23 characters of text between blank runs of 25 and 28. In 40 columns 17
  // blanks remain, so the runs become 8 and 9 and no text is lost.
  EXPECT_EQ(ViewRow(low, 10, 40), "NAME        Title - Node 1         29:59")
      << "the longest blank runs shortened to fit";
  screen.GotoXY(1, 2);
  const TextScreen& high = view.Compose(screen, "");
  // The view showed rows 12 to 20 and moves up only until row 2 is its first row, so the result
  // depends on where the previous Compose left it.
  EXPECT_EQ(ViewRow(high, 1, 40), "row 2");
  EXPECT_EQ(high.CursorRow(), 1);
  // A note that is not empty takes the place of the status row.
  EXPECT_EQ(ViewRow(view.Compose(screen, "the note"), 10, 40), "the note");
}

TEST(ScreenView, ARowWithoutBlanksIsCutAndTheCursorWaitsInTheLastColumn) {
  TextScreen screen = Session();
  screen.GotoXY(1, 5);
  // Leaves the cursor in column 61, beyond the 50 columns shown. The row has no blank run to
  // shorten, so its end is cut off.
  screen.Write(std::string(60, '='));
  ScreenView view;
  view.SetTerminalSize(50, 24);
  const TextScreen& shown = view.Compose(screen, "");
  EXPECT_EQ(ViewRow(shown, 5, 50), std::string(50, '='));
  EXPECT_EQ(shown.CursorColumn(), 50);
  EXPECT_EQ(shown.CursorRow(), 5);
}

TEST(ScreenView, BeepsRungOnTheScreenRingInTheView) {
  TextScreen screen = Session();
  screen.Write("\a\a");
  ScreenView view;
  view.SetTerminalSize(70, 20);
  EXPECT_EQ(view.Compose(screen, "").BeepCount(), 2u);
  // The view's count goes from 2 to 3, not to 5: a Compose passes on only the beeps rung since the
  // one before.
  screen.Write("\a");
  EXPECT_EQ(view.Compose(screen, "").BeepCount(), 3u);
}

TEST(TerminalMirror, ASmallAreaIsAllThatIsDrawn) {
  TextScreen screen = Session();
  platform::TerminalMirror mirror;
  // Ten columns by three rows. The checks below look for a cursor move to row 4 as well as for its
  // text, since either would leave the area.
  mirror.SetArea(10, 3);
  std::string drawn = mirror.Update(screen);
  EXPECT_EQ(drawn.find("\x1b[4;"), std::string::npos) << drawn;
  EXPECT_EQ(drawn.find("row 4"), std::string::npos);
  EXPECT_NE(drawn.find("row 3"), std::string::npos);
  EXPECT_TRUE(mirror.Release(3).ends_with("\x1b[3;1H\x1b[2K"));
}

}  // namespace
