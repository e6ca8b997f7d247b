// The sysop's terminal view of the local screen: UTF-8 glyphs, SGR colours, cursor, beeps.

#include "platform/host/console/terminal_mirror.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "platform/host/line/code_page_437.h"

namespace {

using platform::TerminalMirror;
using platform::TextScreen;

// Starts from an empty string because AppendGlyphUtf8 adds to what it is given, so the result is
// the UTF-8 of this one byte alone.
std::string Glyph(std::uint8_t byte) {
  std::string out;
  platform::AppendGlyphUtf8(out, byte);
  return out;
}

TEST(TerminalMirrorGlyphs, CodePage437IsShownAsItsUnicodeCharacters) {
  const std::vector<std::pair<std::uint8_t, std::string>> glyphs = {
      {0x00, " "},      {0x01, "\u263A"}, {0x03, "\u2665"}, {0x0D, "\u266A"},
      {0x1B, "\u2190"}, {0x1F, "\u25BC"}, {'A', "A"},       {0x7F, "\u2302"},
      {0x82, "\u00E9"}, {0xAF, "\u00BB"}, {0xB0, "\u2591"}, {0xC9, "\u2554"},
      {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xF9, "\u2219"}, {0xFF, "\u00A0"},
  };
  for (const auto& [byte, utf8] : glyphs) EXPECT_EQ(Glyph(byte), utf8) << int{byte};
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  // Byte 0x00 is drawn as a space, so its glyph cannot lead back to it. 0xFF is U+00A0, not 0x20,
  // and does have to come back as 0xFF.
  for (int byte = 0; byte < 256; ++byte) {
    char32_t glyph = platform::Cp437Glyph(static_cast<std::uint8_t>(byte));
    if (glyph != 0x20) {  // every glyph but the blank ones can be typed back
      EXPECT_EQ(platform::Cp437FromGlyph(glyph), byte) << byte;
    }
  }
}

// The low four bits of an attribute are the foreground, the next three the background and the top
// bit blinks. The PC counts blue as 1 and red as 4, ANSI the other way round. So 0x1E, foreground
// 14 on background 1, gives 93 on 44, and 0xCB gives 96 on 41 with 5 for the blink.
TEST(TerminalMirrorGlyphs, AttributesBecomeSgrInTheAnsiColourOrder) {
  EXPECT_EQ(platform::AttributeSgr(0x07), "\x1b[0;37;40m");
  EXPECT_EQ(platform::AttributeSgr(0x1E), "\x1b[0;93;44m");
  EXPECT_EQ(platform::AttributeSgr(0x62), "\x1b[0;32;43m");
  EXPECT_EQ(platform::AttributeSgr(0xCB), "\x1b[0;96;41;5m");
  EXPECT_EQ(platform::AttributeSgr(0x38), "\x1b[0;90;46m");
}

TEST(TerminalMirror, TheFirstUpdateDrawsEveryCellThenOnlyChangesAreSent) {
  TextScreen screen;
  screen.SetAttribute(0x1E);
  screen.Write("A\xAF");
  TerminalMirror mirror;
  // The expected bytes set the cursor's style, hide it, go home and set all colours after a reset.
  // The blanks still have attribute 0x07, so 37;40 is sent before the first erase, which fills
  // with the current background. The rows in between are not compared, only the start and the end.
  std::string first = mirror.Update(screen);
  // The blanks are erased in their colours, not painted; nothing is drawn beyond the screen.
  std::string expected_start =
      "\x1b[3 q\x1b[?25l\x1b[1;1H\x1b[0;93;44mA\u00BB\x1b[37;40m\x1b[K\x1b[E\x1b[K\x1b[E";
  EXPECT_EQ(first.substr(0, expected_start.size()), expected_start);
  EXPECT_TRUE(first.ends_with("\x1b[E\x1b[K\x1b[1;3H\x1b[?25h"));
  // Erasing the whole terminal would also wipe rows below the 25 of the screen.
  EXPECT_EQ(first.find("\x1b[2J"), std::string::npos);

  EXPECT_EQ(mirror.Update(screen), "") << "nothing changed";
  screen.SetAttribute(0x1E);  // an attribute alone changes nothing on the screen
  EXPECT_EQ(mirror.Update(screen), "");

  screen.GotoXY(10, 5);
  screen.Write("x");
  // The 93;44 comes without a leading 0 because the mirror remembers that 37;40 was sent last and
  // that nothing blinks. No move follows the x, since drawing it leaves the terminal's cursor at
  // column 11, where the model has it too.
  EXPECT_EQ(mirror.Update(screen), "\x1b[?25l\x1b[5;10H\x1b[93;44mx\x1b[?25h")
      << "only the colours that change";

  screen.GotoXY(1, 1);
  screen.Write("A");  // the same cell again: only the cursor moved
  EXPECT_EQ(mirror.Update(screen), "\x1b[1;2H");
}

TEST(TerminalMirror, CursorVisibilityAndBeepsFollowTheModel) {
  TextScreen screen;
  TerminalMirror mirror;
  mirror.Update(screen);
  screen.SetCursorShape(0x20, 0);
  EXPECT_EQ(mirror.Update(screen), "\x1b[?25l");
  screen.Write("\a");
  // A beep alone needs no drawing, so the hidden cursor is neither moved nor switched.
  EXPECT_EQ(mirror.Update(screen), "\a");
  screen.SetCursorShape(6, 7);
  // Byte 0x01 is a glyph here, not a control character. It lands on row 1, column 1, since neither
  // the shape nor the beep moved the cursor, and in the colours already sent, so neither a move
  // nor an SGR sequence is expected.
  screen.Write("\x01");
  EXPECT_EQ(mirror.Update(screen), "\u263A\x1b[?25h") << "the terminal's cursor is already there";
  screen.Write(std::string(20, '\a'));
  EXPECT_EQ(mirror.Update(screen), "\a\a\a\a") << "a burst of beeps is rung a few times only";
}

TEST(TerminalMirror, BeepsBeforeTheFirstDrawingRingWithIt) {
  TextScreen screen;
  screen.Write("\a\aERROR\a\a");
  TerminalMirror mirror;
  std::string first = mirror.Update(screen);
  // Two beeps before the text and two after it make four, which is also the number a burst of
  // twenty is cut to.
  EXPECT_EQ(std::count(first.begin(), first.end(), '\a'), 4) << first;
  mirror.Invalidate();
  EXPECT_EQ(mirror.Update(screen).find('\a'), std::string::npos) << "drawing again rings nothing";
}

TEST(TerminalMirror, ReleaseHandsTheTerminalBackWithoutScrollingAndTheNextUpdateIsFull) {
  TextScreen screen;
  TerminalMirror mirror;
  EXPECT_EQ(mirror.Release(25), "") << "nothing drawn, nothing to restore";
  // The argument is the terminal's height. At 25 no row is free below the screen, so row 25 itself
  // is cleared, after the colours, the cursor's style and its visibility have been reset.
  mirror.Update(screen);
  // No line feed: on the terminal's last row it would scroll the screen's top row away.
  EXPECT_EQ(mirror.Release(25), "\x1b[0m\x1b[0 q\x1b[?25h\x1b[25;1H\x1b[2K")
      << "on the last row, the legend's, cleared for what comes next";
  EXPECT_EQ(mirror.Release(25), "");
  EXPECT_TRUE(mirror.Update(screen).ends_with("\x1b[E\x1b[K\x1b[1;1H\x1b[?25h")) << "drawn afresh";
  EXPECT_EQ(mirror.Release(0), "\x1b[0m\x1b[0 q\x1b[?25h\x1b[25;1H\x1b[2K") << "height unknown";
  // Without this drawing the next Release would give an empty string, as the second one above did.
  mirror.Update(screen);
  EXPECT_EQ(mirror.Release(40), "\x1b[0m\x1b[0 q\x1b[?25h\x1b[26;1H\x1b[J")
      << "a taller terminal gets the row below the screen, cleared to its end";
}

TEST(TerminalMirror, DrawsThroughADescriptor) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  TextScreen screen;
  screen.Write("\xAF ok");
  TerminalMirror mirror;
  std::string bytes = mirror.Update(screen);
  // The same thread writes first and reads afterwards, so a write larger than the pipe holds would
  // wait forever.
  ASSERT_LT(bytes.size(), 60000u);  // fits the pipe
  EXPECT_TRUE(platform::WriteToDescriptor(fds[1], bytes));
  // The read loop ends only when read returns 0, which needs every write end of the pipe closed.
  close(fds[1]);
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  close(fds[0]);
  EXPECT_EQ(received, bytes);
  EXPECT_NE(received.find("\u00BB ok"), std::string::npos);
}

// Does nothing but exist: ignoring SIGALRM would not interrupt a wait, and its default action
// would end the process.
void IgnoreAlarm(int) {}

TEST(TerminalMirror, AWriteWaitingForAFullTerminalOutlastsASignal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Non-blocking mode lets the filling loop end with a failed write once the pipe is full. It also
  // means that WriteToDescriptor meets a descriptor with no room and has to wait for it.
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  std::string filler(4096, 'f');
  while (write(fds[1], filler.data(), filler.size()) > 0) {
  }
  // The alarm, without SA_RESTART, interrupts the wait for room; the reader makes room later.
  struct sigaction alarm_action {};
  alarm_action.sa_handler = IgnoreAlarm;
  struct sigaction saved {};
  sigaction(SIGALRM, &alarm_action, &saved);
  sigset_t alarm_only, previous;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  // Blocked before the thread starts, because a thread inherits its creator's signal mask. The
  // reader thus keeps the alarm blocked, and it goes to this thread, which unblocks it below.
  pthread_sigmask(SIG_BLOCK, &alarm_only, &previous);
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    }
  });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  itimerval once{};
  // The alarm comes after 20 ms and the reader starts at about 100 ms, so the signal arrives while
  // the pipe is still full. The interval stays zero, so it fires once.
  once.it_value.tv_usec = 20000;
  setitimer(ITIMER_REAL, &once, nullptr);
  EXPECT_TRUE(platform::WriteToDescriptor(fds[1], "after the signal"));
  // Gives the reader its end of file; without it the join would never return.
  close(fds[1]);
  reader.join();
  close(fds[0]);
  sigaction(SIGALRM, &saved, nullptr);
}

}  // namespace
