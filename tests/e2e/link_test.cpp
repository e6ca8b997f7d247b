// The caller's link end to end: a caller on each kind of line sees the title screen in its
// colours, drives the menu with their keys, and hanging up is a lost carrier.

#include <gtest/gtest.h>
#include <termios.h>

#include <ostream>

#include "harness.h"

namespace {

using e2e::CallerLine;

constexpr std::string_view Title = "  Kell's Church  -  A LORD IGM!";

struct LineCase {
  const char* Name;
  CallerLine Line;
};

void PrintTo(const LineCase& line, std::ostream* out) {
  *out << line.Name;
}

class CallerLink : public ::testing::TestWithParam<LineCase> {
 protected:
  e2e::SessionOptions Options() const {
    e2e::SessionOptions options;
    options.Caller = GetParam().Line;
    return options;
  }
};

// The title's first row, wherever the caller's terminal put it.
int RowShowing(e2e::DoorSession& session, std::string_view text) {
  for (int row = 0; row < 25; ++row)
    if (session.CallerRow(row).find(text) != std::string::npos) return row;
  return -1;
}

TEST_P(CallerLink, TitleInItsColoursThenKeysDriveTheMenu) {
  e2e::DoorSession session(Options());
  ASSERT_TRUE(session.WaitCallerText(Title));
  int row = RowShowing(session, Title);
  ASSERT_GE(row, 0);
  EXPECT_EQ(session.CallerRow(row), Title);
  e2e::Cell k = session.CallerCell(row, 2);
  EXPECT_EQ(k.ch, U'K');
  EXPECT_EQ(k.fg, 10);  // light green
  EXPECT_EQ(k.bg, 0);
  EXPECT_TRUE(k.bold);

  session.SendCaller("f");
  ASSERT_TRUE(session.WaitCallerText("  Duskhaven Church ---> Inside"));
  session.SendCaller("g");
  session.SendCaller(" ");
  EXPECT_EQ(session.WaitExit(), 0);
}

TEST_P(CallerLink, HangingUpIsALostCarrier) {
  e2e::DoorSession session(Options());
  ASSERT_TRUE(session.WaitCallerText(Title));
  session.CloseCaller();
  EXPECT_EQ(session.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, CallerLink,
                         ::testing::Values(LineCase{"SocketPair", CallerLine::SocketPair},
                                           LineCase{"PseudoTerminal", CallerLine::PseudoTerminal},
                                           LineCase{"Stdio", CallerLine::Stdio},
                                           LineCase{"Telnet", CallerLine::Telnet}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CallerLinkBytes, TheCallerGetsTheDoorsBytesAsTheyAre) {
  e2e::DoorSession session;
  ASSERT_TRUE(session.WaitCallerText(Title));
  EXPECT_NE(session.CallerBytes().find("\x1b[2J\x1b[1;32m  Kell's Church  -  A LORD IGM!\r\n"),
            std::string::npos);
}

TEST(CallerLinkBytes, TheSysopSeesTheSameScreenAndTheirKeysCountToo) {
  e2e::DoorSession session;
  ASSERT_TRUE(session.WaitLocalText(Title));
  session.SendLocal("f");
  ASSERT_TRUE(session.WaitCallerText("  Duskhaven Church ---> Inside"));
  EXPECT_TRUE(session.WaitLocalText("  Duskhaven Church ---> Inside"));
  session.CloseCaller();
  EXPECT_EQ(session.WaitExit(), 0);
}

TEST(CallerLinkBytes, AStdioTerminalIsRawDuringTheVisitAndRestoredAfterIt) {
  e2e::SessionOptions options;
  options.Caller = CallerLine::Stdio;
  e2e::DoorSession session(options);
  termios before{};
  ASSERT_EQ(tcgetattr(session.CallerFd(), &before), 0);
  ASSERT_TRUE(session.WaitCallerText(Title));
  termios during{};
  ASSERT_EQ(tcgetattr(session.CallerFd(), &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  session.SendCaller("g");
  ASSERT_TRUE(session.WaitCallerText("Press any key"));
  session.SendCaller("\x03");  // a caller's Ctrl-C is a key like any other
  EXPECT_EQ(session.WaitExit(), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(session.CallerFd(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST(CallerLinkBytes, Utf8CharsetSendsGlyphsAsUtf8) {
  e2e::SessionOptions options;
  options.Environment = {{"VESPERAL_CHARSET", "utf8"}};
  options.CallerUtf8 = true;
  e2e::DoorSession session(options);
  ASSERT_TRUE(session.WaitCallerText(Title));
  session.SendCaller("f");
  ASSERT_TRUE(session.WaitCallerText("  Duskhaven Church ---> Inside"));
  for (unsigned char byte : session.CallerBytes()) EXPECT_NE(byte, 0xFF);
}

}  // namespace
