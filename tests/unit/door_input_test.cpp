// Console input: keys from either side, the sysop's function keys, the line editor, numbers.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "door/guard.h"
#include "door/input.h"
#include "door_console_fixture.h"
#include "platform/pc/interrupts.h"

namespace {

using console_test::DoorConsoleTest;

// Tests of keyboard input, where bytes queued for the scripted caller and sysop are read back
// through the door's key, line and number readers. A test queues its input first and then reads,
// since a read waits until a key arrives. Number reads build on line reads, and line reads take a
// stacked command before new typing. Results show in the returned value, in the bytes echoed to
// the caller and in the shared state door::Door.
class DoorInputTest : public DoorConsoleTest {};

TEST_F(DoorInputTest, KeysComeFromEitherSideAndCtrlAAndCtrlNAreSwallowed) {
  // The escape \x0e ends at the x, which is no hex digit, so the caller types the bytes 1, 14 and
  // 'x'.
  caller->Type("\x01\x0ex");
  EXPECT_EQ(door::DoorReadKey(), 'x');
  EXPECT_TRUE(door::Door.LastKeyRemote);
  sysop->Press({14, 1, 'y'});
  EXPECT_EQ(door::DoorReadKey(), 'y');
  EXPECT_FALSE(door::Door.LastKeyRemote);
  caller->Type("\x7f");
  EXPECT_EQ(door::DoorReadKey(), 127) << "a caller's bytes are not translated";
  EXPECT_EQ(caller->Sent, "") << "a key read echoes nothing";
}

TEST_F(DoorInputTest, ALocalKeyInTheSamePollReplacesTheCallersByte) {
  caller->Type("a");
  sysop->Type("b");
  EXPECT_EQ(door::DoorReadKey(), 'b');
  // The local key replaces only the value: the flag still reports the caller, and the a is lost,
  // since the next read gives c.
  EXPECT_TRUE(door::Door.LastKeyRemote);
  // A function key the sysop presses at that moment is consumed, and the caller's byte stays.
  caller->Type("c");
  sysop->PressFunctionKey(7);
  EXPECT_EQ(door::DoorReadKey(), 'c');
  EXPECT_EQ(door::Door.TimeAdjustMinutes, 5);
}

// The polls at which a wait refreshed the status line and gave up its time slice, under a
// clock that turns one second every ten polls.
std::map<int, int> clock_reads;  // by poll
std::vector<int> release_polls;
// The clock and the interrupt callback capture nothing, so they reach the keyboard through this
// pointer, which must be set before either runs.
console_test::ScriptedKeyboard* polled_keyboard = nullptr;
constexpr int PollsPerSecond = 10;

// Counts each reading under the current poll and derives the second from it: poll 25 gives 25 / 10
// = 2, so 12:00:02.
door::ClockTime TickingClock() {
  int poll = polled_keyboard->Polls();
  ++clock_reads[poll];
  return {12, 0, static_cast<std::uint16_t>(poll / PollsPerSecond % 60)};
}

TEST_F(DoorInputTest, AWaitRefreshesTheStatusWhenTheTimeShownChangesAndSleepsBetweenPolls) {
  polled_keyboard = sysop;
  platform::SetInterruptService(
      0x28, [](platform::Registers&) { release_polls.push_back(polled_keyboard->Polls()); });
  door::SetGuardClock(TickingClock);
  door::Door.TimeLimitMinutes = 60;
  door::Door.SessionStart = {12, 0, 0};

  for (bool status_line_on : {true, false}) {
    SCOPED_TRACE(status_line_on ? "status line on" : "status line off");
    door::Door.StatusLineOn = status_line_on;
    sysop->TypeAfter(PollsPerSecond * 3, "k");
    int first_poll = sysop->Polls() + 1;
    clock_reads.clear();
    release_polls.clear();
    EXPECT_EQ(door::DoorReadKey(), 'k');
    int key_poll = sysop->Polls();
    // The time slice is given up after every poll that found nothing.
    std::vector<int> expected_releases;
    // The poll that finds the key is left out, as it returns without giving up its slice.
    for (int poll = first_poll; poll < key_poll; ++poll) expected_releases.push_back(poll);
    EXPECT_EQ(release_polls, expected_releases);
    // An idle poll reads the clock once to see whether the time shown has changed; a refresh
    // reads it again. The refreshes come at the first poll and where the second turned.
    std::vector<int> refreshes;
    for (auto [poll, reads] : clock_reads)
      if (reads > 1) refreshes.push_back(poll);
    std::vector<int> expected_refreshes;
    if (status_line_on) {
      expected_refreshes.push_back(first_poll);
      // Starts one poll later because the first poll is already listed and would appear twice if
      // it were a multiple of ten.
      for (int poll = first_poll + 1; poll < key_poll; ++poll)
        if (poll % PollsPerSecond == 0) expected_refreshes.push_back(poll);
      EXPECT_EQ(clock_reads.size(), expected_releases.size());
    } else {
      EXPECT_TRUE(clock_reads.empty()) << "no clock is read without a status line";
    }
    EXPECT_EQ(refreshes, expected_refreshes);
  }
}

TEST_F(DoorInputTest, CursorAndIdleFunctionKeysAreConsumedWithoutEffect) {
  for (int n : {1, 3, 4, 5, 6, 9}) sysop->PressFunctionKey(n);
  // Each pair is 0 and a scan code and must be consumed as one key; a 72 left behind would be read
  // as 'H'.
  sysop->Press({0, 72, 0, 80, 0, 84, 0, 133});  // Up, Down, Shift-F1, F11
  sysop->Type("k");
  EXPECT_EQ(door::DoorReadKey(), 'k');
  EXPECT_EQ(door::Door.TimeAdjustMinutes, 0);
  EXPECT_EQ(caller->Sent, "");
}

TEST_F(DoorInputTest, F7AndF8ChangeTheCallersTime) {
  // Each F7 adds five minutes and each F8 takes five, so 15 - 5 leaves 10; the five F8 below then
  // give 10 - 25 = -15. The z is needed because function keys alone do not end the read.
  for (int n : {7, 7, 7, 8}) sysop->PressFunctionKey(n);
  sysop->Type("z");
  EXPECT_EQ(door::DoorReadKey(), 'z');
  EXPECT_EQ(door::Door.TimeAdjustMinutes, 10);
  for (int i = 0; i < 5; ++i) sysop->PressFunctionKey(8);
  sysop->Type("z");
  door::DoorReadKey();
  EXPECT_EQ(door::Door.TimeAdjustMinutes, -15) << "not bounded here";
}

TEST_F(DoorInputTest, F10EjectsTheCallerAndEndsTheProgramWithExitCodeZero) {
  sysop->PressFunctionKey(10);
  EXPECT_EQ(ExitCodeOf([] { door::DoorReadKey(); }), 0);
  EXPECT_NE(caller->Sent.find("The SYSOP has terminated the game and is returning you to the BBS!"),
            std::string::npos);
}

TEST_F(DoorInputTest, ALostCarrierEndsTheWait) {
  caller->CarrierUp = false;
  sysop->Type("x");
  EXPECT_EQ(ExitCodeOf([] { door::DoorReadKey(); }), 0);
  EXPECT_FALSE(sysop->Empty()) << "the carrier is checked before the keyboard";

  // Without a caller the carrier does not matter.
  door::Door.LocalMode = true;
  EXPECT_EQ(door::DoorReadKey(), 'x');
}

TEST_F(DoorInputTest, F2ChatsAndLeavesTheKey3Behind) {
  sysop->PressFunctionKey(2);
  sysop->Press({27});
  EXPECT_EQ(door::DoorReadKey(), 3) << "a menu read gets the key 3";
  EXPECT_FALSE(door::Door.ChatActive);
  EXPECT_NE(caller->Sent.find("The SYSOP wants to chat with you."), std::string::npos);

  caller->Sent.clear();
  sysop->PressFunctionKey(2);
  sysop->Press({27});
  sysop->Type("ab\r");
  // The 3 left by the chat is a control character, so the line editor keeps and echoes it as a
  // dot.
  EXPECT_EQ(door::DoorReadLine().str(), ".ab") << "a line read gets a \".\"";
  EXPECT_TRUE(caller->Sent.ends_with(".ab\r\n"));
}

TEST_F(DoorInputTest, TheLineEditorEchoesAndErases) {
  // The first backspace finds an empty line and the second removes the b; the erase is echoed as
  // back, space, back.
  caller->Type("\bab\bc\r");
  EXPECT_EQ(door::DoorReadLine().str(), "ac");
  EXPECT_EQ(caller->Sent, "ab\b \bc\r\n") << "a backspace on an empty line echoes nothing";
  EXPECT_EQ(ScreenRow(1), "ac");
  EXPECT_EQ(platform::Screen().WhereY(), 2);

  caller->Sent.clear();
  sysop->Type("x\b\b\r");
  EXPECT_EQ(door::DoorReadLine().str(), "");
  EXPECT_EQ(caller->Sent, "x\b \b\r\n");
}

TEST_F(DoorInputTest, TheLineEditorShowsControlAndHighCharactersAsDots) {
  std::string typed;
  std::string expected;
  for (int code = 1; code < 256; ++code) {
    // These codes never reach the line as characters: 1 and 14 are swallowed, 8 erases, 13 ends
    // the line and the semicolon splits it. The 250 that remain fit in one line of 255.
    if (code == 1 || code == 14 || code == 8 || code == 13 || code == ';') continue;
    typed += static_cast<char>(code);
    bool kept = code == 9 || (code >= 32 && code <= 126);
    expected += kept ? static_cast<char>(code) : '.';
  }
  caller->Type(typed + "\r");
  EXPECT_EQ(door::DoorReadLine().str(), expected);
  EXPECT_EQ(caller->Sent, expected + "\r\n");
}

TEST_F(DoorInputTest, ABackspaceCodeFromTheCallerIsADot) {
  caller->Type("ab\x7f\r");
  EXPECT_EQ(door::DoorReadLine().str(), "ab.");
}

TEST_F(DoorInputTest, ACrLfLineEndLeavesTheLfForTheNextRead) {
  caller->Type("abc\r\nxy\r");
  EXPECT_EQ(door::DoorReadLine().str(), "abc");
  // The LF left behind is the first character of this line and, as a control character, becomes a
  // dot.
  EXPECT_EQ(door::DoorReadLine().str(), ".xy");
  caller->Type("q\r\n");
  EXPECT_EQ(door::DoorReadLine().str(), "q");
  EXPECT_EQ(door::DoorReadKey(), 10);
}

TEST_F(DoorInputTest, ALineKeepsAtMost255Characters) {
  // The first 255 are kept and five dropped; the backspace still works on the full line and leaves
  // 254.
  caller->Type(std::string(260, 'm') + "\b\r");
  EXPECT_EQ(door::DoorReadLine().str(), std::string(254, 'm'));
  EXPECT_EQ(caller->Sent, std::string(255, 'm') + "\b \b\r\n")
      << "keys beyond the last place are neither kept nor echoed";
}

TEST_F(DoorInputTest, CommandsStackedWithSemicolonsComeOneAtATime) {
  caller->Type("A;B;C\r");
  EXPECT_EQ(door::DoorReadLine().str(), "A");
  EXPECT_EQ(caller->Sent, "A;B;C\r\n");
  EXPECT_EQ(door::Door.StackedInput.str(), "B;C");

  caller->Sent.clear();
  caller->Type("k");
  EXPECT_EQ(door::DoorReadKey(), 'k') << "a key read does not take a stacked command";
  EXPECT_EQ(door::DoorReadLine().str(), "B");
  EXPECT_EQ(door::DoorReadLine().str(), "C");
  EXPECT_EQ(caller->Sent, "B\r\nC\r\n") << "each is echoed as if typed";
  EXPECT_EQ(door::Door.StackedInput.str(), "");
}

TEST_F(DoorInputTest, AnEmptyStackedCommandWaitsForTypingAndANewStackReplacesTheOld) {
  // Leaves ;B stacked, so the second read takes an empty command, waits for typing, and leaves B
  // for the third.
  caller->Type("A;;B\r");
  EXPECT_EQ(door::DoorReadLine().str(), "A");
  caller->Type("typed\r");
  EXPECT_EQ(door::DoorReadLine().str(), "typed");
  EXPECT_EQ(door::DoorReadLine().str(), "B");

  // A typed line with ";" replaces what was still stacked.
  door::Door.StackedInput = ";Z";
  caller->Type("P;Q\r");
  EXPECT_EQ(door::DoorReadLine().str(), "P");
  EXPECT_EQ(door::Door.StackedInput.str(), "Q");
}

TEST_F(DoorInputTest, TakeStackedCommandSplitsAtTheFirstSemicolonOnly) {
  door::Door.StackedInput = "one;two;;three";
  EXPECT_EQ(door::TakeStackedCommand().str(), "one");
  EXPECT_EQ(door::Door.StackedInput.str(), "two;;three");
  EXPECT_EQ(door::TakeStackedCommand().str(), "two");
  // The stack is ;three here, so an empty result can mean an empty command as well as an empty
  // stack.
  EXPECT_EQ(door::TakeStackedCommand().str(), "");
  EXPECT_EQ(door::TakeStackedCommand().str(), "three");
  EXPECT_EQ(door::Door.StackedInput.str(), "");
  EXPECT_EQ(door::TakeStackedCommand().str(), "");
}

TEST(DoorNumberParsing, DecimalAndHexadecimalNumbersWithTheirRules) {
  // Leading spaces and one sign are accepted, while a tab, a trailing space or another stray
  // character makes the result 0. Decimal digits must fit in 2147483647 before the sign applies,
  // so -2147483648 gives 0. Hexadecimal digits after $ may fill 32 bits and are then read as a
  // signed number: $FFFFFFFF is -1, and with a minus sign in front it is 1.
  const std::vector<std::pair<std::string, std::int32_t>> cases = {
      {" 42", 42},
      {"42 ", 0},
      {"-7", -7},
      {"$1F", 31},
      {"$1f", 31},
      {"", 0},
      {"2147483648", 0},
      {"2147483647", 2147483647},
      {"-2147483647", -2147483647},
      {"-2147483648", 0},
      {"99999999999999999999", 0},
      {"+5", 5},
      {"007", 7},
      {"   -3", -3},
      {"- 3", 0},
      {"1 2", 0},
      {"12a", 0},
      {"abc", 0},
      {" ", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"-$", 0},
      {"$G", 0},
      {"$FFFFFFFF", -1},
      {"$ffffffff", -1},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", -2147483647 - 1},
      {"$100000000", 0},
      {"$0000000001", 1},
      {"-$1F", -31},
      {"-$FFFFFFFF", 1},
      {"+$a", 10},
      {"1e3", 0},
      {"\t1", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(door::ParseDoorNumber(text), value) << text;
}

TEST_F(DoorInputTest, ReadNumberReadsALine) {
  caller->Type(" 42\r");
  EXPECT_EQ(door::DoorReadNumber(), 42);
  // The first read stacks $ff, which the second read takes as its line: 15 * 16 + 15 = 255.
  caller->Type("100;$ff\r");
  EXPECT_EQ(door::DoorReadNumber(), 100);
  EXPECT_EQ(door::DoorReadNumber(), 255);
  caller->Type("\r");
  EXPECT_EQ(door::DoorReadNumber(), 0);
}

}  // namespace
