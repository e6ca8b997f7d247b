// The caller's link end to end: a caller on each kind of line sees the title screen in its
// colours, drives the menu with their keys, and hanging up is a lost carrier.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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

// The whole paste reaches the door while it is still drawing the church for its first key:
// every other key redraws the menu, and the last two leave. (Not through the telnet client:
// it loses some of a burst typed into its own terminal before the bytes reach the door.)
class CallerPaste : public CallerLink {};

TEST_P(CallerPaste, A2000BytePasteWhileTheDoorIsBusyLosesNoByte) {
  e2e::DoorSession session(Options());
  ASSERT_TRUE(session.WaitCallerText(Title));
  constexpr std::size_t Redraws = 1997;
  session.SendCaller("f" + std::string(Redraws, '?') + "g ");
  EXPECT_EQ(session.WaitExit(), 0);
  session.Pump(100);
  const std::string& bytes = session.CallerBytes();
  std::size_t menus = 0;
  for (std::size_t at = 0; (at = bytes.find("et The Hell Out", at)) != std::string::npos; ++at)
    ++menus;
  EXPECT_EQ(menus, Redraws + 1);
}

// A visit through services, key by key: what the caller gets through the FOSSIL and through
// the door's own UART driver is the same, byte for byte, up to the last prompt (the closing
// line after it only the FOSSIL carries).
std::string VisitBytes(CallerLine line, std::string_view comm_type) {
  e2e::SessionOptions options;
  options.Caller = line;
  options.Lord.CommType = std::string(comm_type);
  e2e::DoorSession session(options);
  const std::pair<std::string_view, std::string_view> script[] = {{"", Title},
                                                                  {"f", "Out Of Here!!"},
                                                                  {"l", "Your choice :"},
                                                                  {"r", "Press any key"},
                                                                  {" ", "Out Of Here!!"},
                                                                  {"b", "Your choice :"},
                                                                  {"q", "Out Of Here!!"},
                                                                  {"c", "(N)o!"},
                                                                  {"n", "Out Of Here!!"},
                                                                  {"g", "Press any key"}};
  for (const auto& [keys, answer] : script) {
    session.SendCaller(keys);
    if (!session.WaitCallerText(answer)) return "no answer to " + std::string(keys);
  }
  session.SendCaller(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  session.Pump(100);
  const std::string& bytes = session.CallerBytes();
  constexpr std::string_view last_prompt = "Press any key to continue...";
  std::size_t end = bytes.rfind(last_prompt);
  return end == std::string::npos ? bytes : bytes.substr(0, end + last_prompt.size());
}

TEST_P(CallerLink, BothPathsSendTheSameBytes) {
  if (e2e::SuitePortPath() == e2e::PortPath::Internal) GTEST_SKIP() << "runs both paths itself";
  std::string fossil = VisitBytes(GetParam().Line, "FOSSIL");
  std::string internal = VisitBytes(GetParam().Line, "INTERNAL");
  EXPECT_GT(fossil.size(), 2000u);
  EXPECT_EQ(internal, fossil);
}

TEST_P(CallerLink, HangingUpIsALostCarrier) {
  e2e::DoorSession session(Options());
  ASSERT_TRUE(session.WaitCallerText(Title));
  session.CloseCaller();
  EXPECT_EQ(session.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, CallerPaste,
                         ::testing::Values(LineCase{"SocketPair", CallerLine::SocketPair},
                                           LineCase{"PseudoTerminal", CallerLine::PseudoTerminal},
                                           LineCase{"Stdio", CallerLine::Stdio}),
                         [](const auto& info) { return std::string(info.param.Name); });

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

struct UnopenableCase {
  const char* Name;
  std::string Setting;  // "PORT" stands for a port some other program listens on
};

void PrintTo(const UnopenableCase& unopenable, std::ostream* out) {
  *out << unopenable.Name;
}

class UnopenableLine : public ::testing::TestWithParam<UnopenableCase> {};

// The cause is shown on the sysop's screen, in the error log with the node and on standard
// error once the terminal is handed back; the door ends as for a lost carrier, without waiting
// for anyone (on the FOSSIL path it first warns as for a FOSSIL that did not answer; the UART
// of a line that leads nowhere shows no carrier).
TEST_P(UnopenableLine, LeavesItsCauseOnTheScreenInTheLogAndOnStandardError) {
  int taken = -1;
  std::string setting = GetParam().Setting;
  if (auto at = setting.find("PORT"); at != std::string::npos)
    setting.replace(at, 4, std::to_string(e2e::TcpPort(&taken)));
  e2e::SessionOptions options;
  options.Caller = CallerLine::None;
  options.Environment = {{"VESPERAL_COM1", setting}};
  e2e::DoorSession session(options);
  EXPECT_EQ(session.WaitExit(), 0);
  session.Pump(100);
  std::string log = e2e::ErrorLog(session);
  const std::string head = "\r\nStart-up problem on node 1\r\n";
  const std::string shown = "ERROR: VESPERAL_COM1=" + setting + ": ";
  std::size_t at = log.find(head + shown);
  ASSERT_NE(at, std::string::npos) << log;
  at += head.size();
  std::string cause = log.substr(at, log.find('\r', at) - at);
  EXPECT_GT(cause.size(), shown.size()) << "the reason follows the setting";
  // The sysop's screen, its rows joined as a long line wraps on them.
  std::string rows;
  for (int row = 0; row < 25; ++row) {
    std::string text = session.LocalRow(row);
    rows += text + std::string(80 - std::min<std::size_t>(80, text.size()), ' ');
  }
  EXPECT_NE(rows.find(cause), std::string::npos) << session.LocalScreen();
  EXPECT_EQ(session.LocalShowed("Fossil was not initialized properly!"),
            e2e::SuitePortPath() == e2e::PortPath::Fossil);
  EXPECT_TRUE(session.LocalShowed("Carrier Dropped, returning to BBS."));
  EXPECT_EQ(session.Stderr(), "vesperal: node 1: " + cause + "\n");
  if (taken >= 0) close(taken);
}

INSTANTIATE_TEST_SUITE_P(Settings, UnopenableLine,
                         ::testing::Values(UnopenableCase{"ClosedDescriptor", "fd:99"},
                                           UnopenableCase{"MissingDevice", "/dev/no-such-tty"},
                                           UnopenableCase{"PortAddressTaken", "tcp:127.0.0.1:PORT"},
                                           UnopenableCase{"PortOutOfRange", "tcp:127.0.0.1:99999"},
                                           UnopenableCase{"UnknownHost",
                                                          "tcp:no-such-host.invalid:2323"},
                                           UnopenableCase{"UnknownKind", "serial0"}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct SignalCase {
  const char* Name;
  int Signal;
  int ExitCode;
};

void PrintTo(const SignalCase& signal_case, std::ostream* out) {
  *out << signal_case.Name;
}

class SignalWhileWaitingForTheTelnetCaller : public ::testing::TestWithParam<SignalCase> {};

// The sysop ends the door while nobody has called yet: it ends at once, quietly, and does not
// start listening again on its way out.
TEST_P(SignalWhileWaitingForTheTelnetCaller, EndsTheDoorAndTheWait) {
  int port = e2e::TcpPort();
  e2e::SessionOptions options;
  options.Caller = CallerLine::None;
  options.Environment = {{"VESPERAL_COM1", "tcp:127.0.0.1:" + std::to_string(port)}};
  e2e::DoorSession session(options);
  ASSERT_TRUE(session.WaitUntil([&] { return e2e::Listening(port); }, "the door listening"));
  kill(session.Pid(), GetParam().Signal);
  EXPECT_EQ(session.WaitExit(), GetParam().ExitCode);
  EXPECT_EQ(session.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileWaitingForTheTelnetCaller,
                         ::testing::Values(SignalCase{"Terminate", SIGTERM, 0},
                                           SignalCase{"Interrupt", SIGINT, 255}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The sysop sees where the door waits; once the caller is there the line gives way to the
// session.
TEST(TelnetListener, SaysOnTheSysopsScreenWhereItWaits) {
  int port = e2e::TcpPort();
  std::string where = "127.0.0.1:" + std::to_string(port);
  e2e::SessionOptions options;
  options.Caller = CallerLine::None;
  options.Environment = {{"VESPERAL_COM1", "tcp:" + where}};
  e2e::DoorSession session(options);
  ASSERT_TRUE(session.WaitLocalText("Waiting for a telnet caller on " + where));
  EXPECT_EQ(session.LocalRow(0), "Waiting for a telnet caller on " + where);
  // The break key at the sysop's keyboard still ends the wait.
  session.SendLocal(e2e::keys::CtrlC);
  EXPECT_EQ(session.WaitExit(), 255);
}

TEST(TelnetListener, TheNoticeGivesWayToTheSession) {
  e2e::SessionOptions options;
  options.Caller = CallerLine::Telnet;
  e2e::DoorSession session(options);
  ASSERT_TRUE(session.WaitCallerText(Title));
  EXPECT_TRUE(session.LocalShowed("Waiting for a telnet caller on 127.0.0.1:"));
  ASSERT_TRUE(session.WaitLocalText("Kell's Church"));
  EXPECT_EQ(session.LocalScreen().find("Waiting for"), std::string::npos) << session.LocalScreen();
  session.CloseCaller();
  EXPECT_EQ(session.WaitExit(), 0);
}

class StdioTerminalEnd : public ::testing::TestWithParam<SignalCase> {};

// The BBS's terminal is handed back in cooked mode however the visit ends: the sysop's
// SIGTERM or SIGINT, or a hang-up (SIGHUP) as the line drops.
TEST_P(StdioTerminalEnd, RestoresTheTerminalsModes) {
  e2e::SessionOptions options;
  options.Caller = CallerLine::Stdio;
  e2e::DoorSession session(options);
  termios before{};
  ASSERT_EQ(tcgetattr(session.CallerFd(), &before), 0);
  ASSERT_TRUE(session.WaitCallerText(Title));
  kill(session.Pid(), GetParam().Signal);
  EXPECT_EQ(session.WaitExit(), GetParam().ExitCode);
  termios after{};
  ASSERT_EQ(tcgetattr(session.CallerFd(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

INSTANTIATE_TEST_SUITE_P(Ends, StdioTerminalEnd,
                         ::testing::Values(SignalCase{"Terminate", SIGTERM, 0},
                                           SignalCase{"Interrupt", SIGINT, 255},
                                           SignalCase{"HangUp", SIGHUP, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
