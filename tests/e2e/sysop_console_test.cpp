// The sysop's terminal end to end: the door on a pseudo-terminal shows the session as the
// caller sees it (colours, code page 437 glyphs, the status line), takes the sysop's function
// keys from the terminal's escape sequences, and hands the terminal back as it found it.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>

#include "harness.h"
#include "sample_lord.h"

namespace {

// The two leading spaces count: they put the K in column 2, where the colour test looks for it.
constexpr std::string_view Title = "  Kell's Church  -  A LORD IGM!";

// Searches from the top and gives the first matching row, 0 to 24, or -1 when no row holds the
// text.
int LocalRowShowing(e2e::DoorSession& session, std::string_view text) {
  for (int row = 0; row < 25; ++row)
    if (session.LocalRow(row).find(text) != std::string::npos) return row;
  return -1;
}

// The caller enters the church from the title screen and hangs up: an orderly end.
void EnterThenHangUp(e2e::DoorSession& session) {
  // The hang-up comes only after the church screen has arrived, so the key is known to have been
  // handled before the line closes.
  session.SendCaller("f");
  EXPECT_TRUE(session.WaitCallerText("  Duskhaven Church ---> Inside"));
  session.CloseCaller();
  EXPECT_EQ(session.WaitExit(), 0);
}

// Follows one session from title to exit: first the colours and the status line while the door
// runs, then the bytes it leaves on the terminal. The waits come first because a cell can only be
// checked once its text has been drawn.
TEST(SysopConsole, ShowsTheSessionInItsColoursWithTheStatusLine) {
  e2e::DoorSession session;
  ASSERT_TRUE(session.WaitCallerText(Title));
  ASSERT_TRUE(session.WaitLocalText(Title));
  ASSERT_TRUE(session.WaitLocalText("Duskhaven Church - Node 1"));
  int row = LocalRowShowing(session, Title);
  ASSERT_GE(row, 0);
  // Column 2 is the first letter of the title, after its two spaces.
  e2e::Cell k = session.LocalCell(row, 2);
  EXPECT_EQ(k.ch, U'K');
  EXPECT_EQ(k.fg, 10) << "light green, as the caller sees it";
  EXPECT_EQ(k.bg, 0);
  EXPECT_NE(session.LocalRow(24).find("F2=Chat"), std::string::npos);
  EXPECT_EQ(session.LocalCell(24, 11).bg, 1) << "the legend on blue";
  // The three keys go out without waiting for the screens between them; the exit code shows that
  // the door took them in turn.
  session.SendCaller("f");
  session.SendCaller("g");
  session.SendCaller(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  // Checked after the exit, since these bytes must be the very last ones the terminal gets.
  EXPECT_TRUE(session.LocalBytes().ends_with("\x1b[0m\x1b[0 q\x1b[?25h\x1b[25;1H\x1b[2K"))
      << "attributes reset, cursor shown, left on the cleared last row of a 25-row terminal";
}

// Without INFO.1 the door ends with code 2 before any session. Its summary begins on row 0, the
// row that would be lost first if the hand-over scrolled the terminal.
TEST(SysopConsole, TheHandOverKeepsASummaryThatStartsOnTheTopRow) {
  e2e::SessionOptions options;
  options.Prepare = [](const std::filesystem::path& directory) {
    std::filesystem::remove(directory / "INFO.1");
  };
  e2e::DoorSession session(options);
  EXPECT_EQ(session.WaitExit(), 2);
  session.Pump(100);
  EXPECT_TRUE(session.LocalRow(0).starts_with("Date : ")) << session.LocalScreen();
  EXPECT_EQ(session.LocalRow(1), "Run-time error occurred");
  // A line feed on the last row would scroll the screen, so the output may not contain even one.
  EXPECT_EQ(session.LocalBytes().find('\n'), std::string::npos) << "nothing scrolls the terminal";
}

TEST(SysopConsole, AResizedTerminalIsClearedAndDrawnAgain) {
  e2e::DoorSession session;
  ASSERT_TRUE(session.WaitLocalText("F2=Chat"));
  // No clear may have been sent yet; otherwise the search below could find an old one and prove
  // nothing about the signal.
  ASSERT_EQ(session.LocalBytes().find("\x1b[2J"), std::string::npos);
  ::kill(session.Pid(), SIGWINCH);
  // All three conditions are needed: the clear alone would pass with an empty screen, and the
  // title and legend alone were there before the signal.
  ASSERT_TRUE(session.WaitUntil(
      [&] {
        return session.LocalBytes().find("\x1b[0m\x1b[2J") != std::string::npos &&
               LocalRowShowing(session, Title) >= 0 &&
               session.LocalRow(24).find("F2=Chat") != std::string::npos;
      },
      "the whole screen drawn again after the clear"));
  EnterThenHangUp(session);
}

// Function keys reach the door as sequences that start with ESC, so a lone ESC has to be told
// apart from the start of one. The test opens the chat with F2, types from both sides and ends it
// with that single byte.
TEST(SysopConsole, F2FromTheTerminalStartsAChatThatALoneEscEnds) {
  e2e::DoorSession session;
  ASSERT_TRUE(session.WaitCallerText(Title));
  session.SendLocal(e2e::keys::F2);
  ASSERT_TRUE(session.WaitCallerText("The SYSOP wants to chat with you."));
  ASSERT_TRUE(session.WaitLocalText("The SYSOP wants to chat with you."));
  session.SendLocal("hi");
  ASSERT_TRUE(session.WaitCallerText("\u00BBhi"));
  ASSERT_TRUE(session.WaitLocalText("\u00BBhi")) << "the prompt mark is shown as its glyph";
  // The prompt mark takes column 0 of row 19, so "hi" fills columns 1 and 2, and the caller's "yo"
  // starts at column 3.
  EXPECT_EQ(session.CallerCell(19, 1).fg, 11) << "the sysop's keys in light cyan";
  session.SendCaller("yo");
  ASSERT_TRUE(session.WaitCallerText("\u00BBhiyo"));
  EXPECT_EQ(session.CallerCell(19, 3).fg, 14) << "the caller's keys in yellow";
  session.SendLocal(e2e::keys::Escape);
  ASSERT_TRUE(session.WaitUntil(
      [&] { return session.CallerRow(18).empty() && session.LocalRow(18).empty(); },
      "the chat rows cleared on both sides"));
  EnterThenHangUp(session);
}

// The row cannot hold the text: the mark, 60 letters, a space and 20 letters make 82 columns
// against 80. The last word must therefore move down whole, while the first 60 letters stay where
// they are.
TEST(SysopConsole, WithTheLocalScreenOffAChatWrapsALongWordAndGoesOn) {
  e2e::SessionOptions options;
  options.Arguments = {"/N1", "/V"};
  e2e::DoorSession session(options);
  ASSERT_TRUE(session.WaitCallerText(Title));
  session.SendLocal(e2e::keys::F2);
  ASSERT_TRUE(session.WaitCallerText("The SYSOP wants to chat with you."));
  const std::string first(60, 'a'), word(20, 'b');
  session.SendCaller(first + " " + word);
  // The comparison is for the entire row, so the continued row must carry no prompt mark.
  ASSERT_TRUE(session.WaitUntil([&] { return session.CallerRow(20) == word; },
                                "the word moved whole to the next row"));
  EXPECT_EQ(session.CallerRow(19), "\u00BB" + first);
  session.SendCaller("c");
  ASSERT_TRUE(session.WaitCallerText(word + "c")) << "the chat goes on after the wrap";
  // Here the caller's ESC ends the chat, not the sysop's.
  session.SendCaller(e2e::keys::Escape);
  ASSERT_TRUE(
      session.WaitUntil([&] { return session.CallerRow(18).empty(); }, "the chat rows cleared"));
  // Counts each backspace, space, backspace in all that the caller was sent. Erasing the 20-letter
  // word once takes at most 20; a second pass would go over the limit.
  std::size_t erasures = 0;
  for (std::size_t at = session.CallerBytes().find("\b \b"); at != std::string::npos;
       at = session.CallerBytes().find("\b \b", at + 1))
    ++erasures;
  EXPECT_LE(erasures, word.size()) << "the wrap erases the word once";
  EnterThenHangUp(session);
}

TEST(SysopConsole, AStartUpErrorBeepsOnTheSysopsTerminal) {
  e2e::SessionOptions options;
  options.Lord.NodeConfig = {"STATUS YES"};
  e2e::DoorSession session(options);
  EXPECT_EQ(session.WaitExit(), 0);
  const std::string& shown = session.LocalBytes();
  std::size_t error = shown.find("ERROR: Invalid parameter");
  ASSERT_NE(error, std::string::npos) << shown;
  // The count covers the whole output, so a BEL anywhere else in the run would break it too.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\a'), 4) << "two BELs before and two after";
}

// The key is sent only once the title is on the terminal. The exit code, 255, is the one SIGINT
// gives in the silent caller's tests, and the cursor still ends on a cleared last row.
TEST(SysopConsole, CtrlCFromTheTerminalIsTheBreakKey) {
  e2e::DoorSession session;
  ASSERT_TRUE(session.WaitLocalText(Title));
  session.SendLocal(e2e::keys::CtrlC);
  EXPECT_EQ(session.WaitExit(), 255);
  EXPECT_TRUE(session.LocalBytes().ends_with("\x1b[25;1H\x1b[2K"));
}

// Unlike the break key, this ends the session with code 0, after the caller has been told.
TEST(SysopConsole, F10FromTheTerminalEjectsTheCaller) {
  e2e::DoorSession session;
  ASSERT_TRUE(session.WaitCallerText(Title));
  session.SendLocal(e2e::keys::F10);
  ASSERT_TRUE(session.WaitCallerText("The SYSOP has terminated the game"));
  EXPECT_EQ(session.WaitExit(), 0);
}

TEST(SysopConsole, VesperalLocalNoneRunsHeadless) {
  e2e::SessionOptions options;
  options.Environment = {{"VESPERAL_LOCAL", "none"}};
  e2e::DoorSession session(options);
  ASSERT_TRUE(session.WaitCallerText(Title));
  // If F10 were taken it would eject the caller, so reaching the church afterwards shows that it
  // was ignored.
  session.SendLocal(e2e::keys::F10);  // no key comes from a terminal that is not attached
  EXPECT_EQ(session.LocalBytes().find("Kell's Church"), std::string::npos);
  EnterThenHangUp(session);
}

// A setting with a value the door does not know is named on the sysop's screen, in the error
// log and on standard error; the session goes on as the warning says.
class UnknownSettingValue : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

// For the pair VESPERAL_LOCAL and "off" the warning reads "WARNING: VESPERAL_LOCAL=off: unknown
// value". That value does not switch the terminal off as "none" does, so the title must still
// appear there.
TEST_P(UnknownSettingValue, IsNamedAndTheSessionGoesOn) {
  auto [name, value] = GetParam();
  e2e::SessionOptions options;
  options.Environment = {{name, value}};
  e2e::DoorSession session(options);
  const std::string warning = "WARNING: " + std::string(name) + "=" + value + ": unknown value";
  ASSERT_TRUE(session.WaitLocalShowed(warning));
  ASSERT_TRUE(session.WaitCallerText(Title));
  ASSERT_TRUE(session.WaitLocalText(Title)) << "the sysop's terminal is used";
  EnterThenHangUp(session);
  // The log and standard error are read after the exit. The warning must be the first thing on
  // standard error, while the log may hold other text around it.
  std::string log = e2e::ErrorLog(session);
  EXPECT_NE(log.find("\r\nStart-up problem on node 1\r\n" + warning), std::string::npos) << log;
  EXPECT_TRUE(session.Stderr().starts_with("vesperal: node 1: " + warning)) << session.Stderr();
}

// Adding 9 skips "VESPERAL_", which leaves test names such as CHARSET.
INSTANTIATE_TEST_SUITE_P(Settings, UnknownSettingValue,
                         ::testing::Values(std::pair{"VESPERAL_CHARSET", "latin1"},
                                           std::pair{"VESPERAL_TERMINAL", "xterm"},
                                           std::pair{"VESPERAL_LOCAL", "off"}),
                         [](const auto& info) { return std::string(info.param.first + 9); });

// A sysop's terminal smaller than the screen shows the session's rows around the cursor and,
// in its last row, the caller's name and the time left; it says once that 80x25 shows it all.
class SmallSysopTerminal : public ::testing::TestWithParam<std::pair<int, int>> {};

// Runs from the start-up note through the church menu into a chat. The status row is matched whole
// by a pattern, as the padding and the time left vary.
TEST_P(SmallSysopTerminal, ShowsTheNameTheTimeLeftAndTheCursorsRow) {
  const int columns = GetParam().first, rows = GetParam().second;
  e2e::SessionOptions options;
  options.LocalColumns = columns;
  options.LocalRows = rows;
  e2e::DoorSession session(options);
  const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  ASSERT_TRUE(session.WaitLocalShowed("80x25 shows the whole screen; this " + size));
  ASSERT_TRUE(session.WaitCallerText(Title));
  session.SendCaller("f");
  ASSERT_TRUE(session.WaitCallerText("Out Of Here!!"));
  const std::regex status("SYSOP TESTER +Duskhaven Church - Node 1 +[0-9]+:[0-9]{2}");
  ASSERT_TRUE(
      session.WaitUntil([&] { return std::regex_match(session.LocalRow(rows - 1), status); },
                        "the name, the title and the time left in the last row"));
  EXPECT_EQ(session.LocalRow(0), "  Duskhaven Church ---> Inside");
  EXPECT_EQ(session.LocalRow(9), "  (D)ivorce");
  // Marks where the output stands once the menu has replaced the note, so that the later search
  // sees only what was drawn after it.
  const std::size_t note_gone_at = session.LocalBytes().size();

  // The chat's rows lie below a terminal of 20 rows: the view follows the cursor there.
  session.SendLocal(e2e::keys::F2);
  ASSERT_TRUE(session.WaitCallerText("The SYSOP wants to chat with you."));
  session.SendLocal("hello there");
  // With 20 rows, the status takes the last and rows 0 to 18 are left for the session, but the
  // chat text is on row 19. The row is looked up through the cursor because its place depends on
  // how far the view has moved.
  ASSERT_TRUE(session.WaitUntil(
      [&] { return session.LocalRow(session.LocalCursorRow()) == "\u00BBhello there"; },
      "the cursor's row in sight"));
  EXPECT_TRUE(std::regex_match(session.LocalRow(rows - 1), status)) << session.LocalScreen();
  const std::string& drawn = session.LocalBytes();
  EXPECT_EQ(drawn.find("80x25 shows", note_gone_at), std::string::npos) << "said once";
  // This search covers the output from the very start, so the legend may not appear even for a
  // moment.
  EXPECT_EQ(drawn.find("F2=Chat"), std::string::npos) << "no legend over the status row";
  session.SendLocal(e2e::keys::Escape);
  session.CloseCaller();
  EXPECT_EQ(session.WaitExit(), 0);
}

// The first size lacks a single row; the second is short in both directions and makes the view
// move for the chat.
INSTANTIATE_TEST_SUITE_P(Sizes, SmallSysopTerminal,
                         ::testing::Values(std::pair{80, 24}, std::pair{70, 20}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
