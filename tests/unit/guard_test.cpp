/*
 * Checks the door's session guard: the time left, the two status rows, the end of a session on
 * time or lost carrier, time slices, and the opening and closing of the link. Tests set the shared
 * Door record and a clock they control, call one guard function, then read back screen cells, the
 * cursor or the interrupts recorded by scripted services. Code that may end the program runs
 * inside platform::RunProgram, which returns its exit code to the test. The link tests add a
 * scripted FOSSIL to the same fixture and compare the order of its function numbers.
 */
#include "door/guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/caller_line.h"
#include "door/door_state.h"
#include "door/environment.h"
#include "host_fixture.h"
#include "platform/dos/runtime.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/text_screen.h"
#include "serial/port.h"

namespace {

using door::ClockTime;
using door::Door;

// The guard reads its time through FixedClock, a plain function without state of its own, so a
// test moves time by assigning to this global.
ClockTime fixed_now{};
ClockTime FixedClock() {
  return fixed_now;
}

// Rows and columns count from 1 and both end columns are included. Blanks are kept, so an expected
// string must have the full width of the range.
std::string ScreenText(int row, int first_column, int last_column) {
  std::string text;
  for (int column = first_column; column <= last_column; ++column)
    text.push_back(static_cast<char>(platform::Screen().At(column, row).Char));
  return text;
}

class GuardTest : public unit_test::HostFixture {
 protected:
  // The base class resets the platform and records in its constructor, so this sets only the
  // differences. Thirty minutes from 12:00:00 is the sum behind the times expected below: at
  // 12:10:00 the field reads 20:00.
  void SetUp() override {
    platform::Screen().SetWindow(1, 1, 80, 24);  // as start-up leaves it
    door::SetGuardClock(FixedClock);
    Door.UserName = "NATALIA VESPER";
    Door.NodeNumber = 1;
    Door.TimeLimitMinutes = 30;
    Door.SessionStart = {12, 0, 0};
    fixed_now = {12, 0, 0};
  }
};

// Start and now carry no date, so an earlier hour is read as the next day: 23:58 to 0:03 gives
// five minutes. 12:40 to 12:30 lies within one hour and gives zero instead of nearly a day.
TEST(GuardElapsedSince, CountsFromStartToNowOverOneMidnight) {
  struct Case {
    ClockTime now, start, elapsed;
  };
  const std::vector<Case> cases = {
      {{0, 3, 0}, {23, 58, 0}, {0, 5, 0}},  // the hour wraps once
      {{10, 0, 0}, {9, 0, 1}, {0, 59, 59}},
      {{14, 0, 5}, {12, 0, 0}, {2, 0, 5}},
      {{12, 0, 0}, {12, 0, 0}, {0, 0, 0}},
      {{12, 30, 0}, {12, 40, 0}, {0, 0, 0}},  // a clock set back counts as no time
  };
  for (const Case& c : cases) {
    ClockTime elapsed = door::ElapsedSince(c.now, c.start);
    EXPECT_EQ(elapsed.Hour, c.elapsed.Hour) << c.now.Hour << ":" << c.now.Minute;
    EXPECT_EQ(elapsed.Minute, c.elapsed.Minute) << c.now.Hour << ":" << c.now.Minute;
    EXPECT_EQ(elapsed.Second, c.elapsed.Second) << c.now.Hour << ":" << c.now.Minute;
  }
}

// The count is limit plus adjustment less the whole minutes elapsed. At 0:03:59 the session is
// 5:59 old, which counts as 5, so 10 - 5 leaves 5. With an adjustment of -15 the result is 10 - 15
// - 5 = -10: it is not held at zero.
TEST_F(GuardTest, MinutesLeftCountWholeMinutesOverMidnightWithTheSysopsChanges) {
  Door.SessionStart = {23, 58, 0};
  Door.TimeLimitMinutes = 10;
  fixed_now = {0, 3, 0};
  EXPECT_EQ(door::DoorMinutesLeft(), 5);
  fixed_now = {0, 3, 59};  // the running minute does not count
  EXPECT_EQ(door::DoorMinutesLeft(), 5);
  Door.TimeAdjustMinutes = 10;
  EXPECT_EQ(door::DoorMinutesLeft(), 15);
  Door.TimeAdjustMinutes = -15;
  EXPECT_EQ(door::DoorMinutesLeft(), -10);
}

TEST_F(GuardTest, FirstRefreshDrawsBothRowsAndShrinksTheWindow) {
  Door.NodeNumber = 12;
  fixed_now = {12, 5, 55};  // 24 minutes 5 seconds left
  platform::Screen().GotoXY(5, 10);
  door::DoorUpdateStatus();

  EXPECT_EQ(ScreenText(24, 1, 14), "NATALIA VESPER");
  // The title ends at column 52 for either length of node number: 26 characters start at column 27
  // here, and the 25 of "Node 1" start at 28 in the later tests.
  EXPECT_EQ(ScreenText(24, 27, 52), "Duskhaven Church - Node 12");
  EXPECT_EQ(ScreenText(24, 72, 80), "24:05    ");
  EXPECT_EQ(
      ScreenText(25, 1, 80),
      "           F2=Chat       F7=+5Min       F8=-5Min       F10=Eject " + std::string(15, ' '));
  // Green on blue up to column 79; the last cell of the screen is never written.
  EXPECT_EQ(platform::Screen().At(1, 25).Attr, 0x12);
  EXPECT_EQ(platform::Screen().At(79, 25).Attr, 0x12);
  EXPECT_EQ(platform::Screen().At(80, 25).Attr, 0x07);
  EXPECT_EQ(platform::Screen().At(72, 24).Attr, 0x12);
  EXPECT_FALSE(Door.StatusRedraw);

  // The window now stops at row 23, which keeps the session's scrolling off the status rows.
  // Drawing there needs another position and colour, so both must be put back afterwards.
  const platform::TextScreen& screen = platform::Screen();
  EXPECT_EQ(screen.WindowTop(), 1);
  EXPECT_EQ(screen.WindowBottom(), 23);
  EXPECT_EQ(screen.WhereX(), 5);
  EXPECT_EQ(screen.WhereY(), 10);
  EXPECT_EQ(screen.Attribute(), 0x07);  // the session's colours again
  EXPECT_FALSE(screen.CursorHidden());
}

// Each value is padded to five characters because the cases share one screen: "9:09" drawn over
// "24:00" without clearing the rest would read "9:090".
TEST_F(GuardTest, TimeFieldShowsMinutesAndTwoDigitSeconds) {
  struct Case {
    ClockTime now;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {{12, 6, 0}, "24:00"}, {{12, 20, 51}, "9:09"}, {{12, 0, 0}, "30:00"}, {{12, 28, 1}, "1:59"}};
  for (const Case& c : cases) {
    fixed_now = c.now;
    door::DoorUpdateStatus();
    EXPECT_EQ(ScreenText(24, 72, 76), (c.shown + "     ").substr(0, 5)) << c.shown;
  }
}

TEST_F(GuardTest, LaterRefreshesLeaveTheNameAndTitleAlone) {
  door::DoorUpdateStatus();
  Door.UserName = "SOMEBODY ELSE";
  Door.NodeNumber = 7;
  fixed_now = {12, 10, 0};
  door::DoorUpdateStatus();
  EXPECT_EQ(ScreenText(24, 1, 14), "NATALIA VESPER");
  EXPECT_EQ(ScreenText(24, 28, 52), "Duskhaven Church - Node 1");
  EXPECT_EQ(ScreenText(24, 72, 76), "20:00");
}

// The name is drawn before the title, so the title wins from column 28 on and the name's last
// three characters, "234", are lost.
TEST_F(GuardTest, TheTitleOverwritesALongName) {
  Door.UserName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";  // 30 characters, title at column 28
  door::DoorUpdateStatus();
  EXPECT_EQ(ScreenText(24, 1, 27), "ABCDEFGHIJKLMNOPQRSTUVWXYZ1");
  EXPECT_EQ(ScreenText(24, 28, 52), "Duskhaven Church - Node 1");
}

// Row 24 lies outside the window once it has shrunk to 23 rows, so the old position cannot be
// restored.
TEST_F(GuardTest, ACursorOnRowTwentyFourIsLeftAtTheWindowsTopLeft) {
  platform::Screen().GotoXY(17, 24);
  door::DoorUpdateStatus();
  EXPECT_EQ(platform::Screen().WhereX(), 1);
  EXPECT_EQ(platform::Screen().WhereY(), 1);
}

TEST_F(GuardTest, WithTheLocalScreenOffTheStatusIsDrawnAndTheCursorStaysHidden) {
  Door.LocalScreenOff = true;
  door::DoorUpdateStatus();
  EXPECT_EQ(ScreenText(24, 28, 52), "Duskhaven Church - Node 1");
  EXPECT_TRUE(platform::Screen().CursorHidden());
}

// The session ends at the first refresh that finds less than a whole minute left, with a
// line end in the session's window.
TEST_F(GuardTest, LessThanAMinuteLeftEndsTheSessionAtTheRefresh) {
  // Whole elapsed minutes decide, as in DoorMinutesLeft: with a limit of 1, 12:00:59 leaves 1 - 0
  // = 1 and the session goes on, while 12:01:00 leaves 0 and ends it.
  struct Case {
    std::int16_t limit, adjust;
    ClockTime now;
    bool ends;
  };
  const std::vector<Case> cases = {
      {1, 0, {12, 0, 59}, false},  {1, 0, {12, 1, 0}, true}, {30, -25, {12, 4, 59}, false},
      {30, -25, {12, 5, 0}, true},  // F8 five times after five minutes
      {5, -5, {12, 0, 0}, true},
  };
  for (const Case& c : cases) {
    // Called again by hand so that each case starts from the 24-row window and the 12:00:00 start,
    // whatever the last one left.
    SetUp();
    Door.TimeLimitMinutes = c.limit;
    Door.TimeAdjustMinutes = c.adjust;
    fixed_now = c.now;
    platform::Screen().GotoXY(5, 10);
    // Exit code 0 comes back either way, so this flag tells a return from a halt: a halt inside
    // the refresh skips the line that sets it. Being static, it needs no capture in the lambda.
    static bool returned;
    returned = false;
    int code = platform::RunProgram([] {
      door::DoorUpdateStatus();
      returned = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(returned, !c.ends) << c.limit << " " << c.adjust << " " << c.now.Minute;
    if (c.ends) {
      EXPECT_EQ(platform::Screen().WindowBottom(), 23);
      EXPECT_EQ(platform::Screen().WhereX(), 1);
      // From column 5 of row 10, the line end moves the cursor to column 1 of row 11.
      EXPECT_EQ(platform::Screen().WhereY(), 11);
      EXPECT_FALSE(platform::Screen().CursorHidden());
    }
  }
}

// The message goes out between two line ends: the cursor starts on row 3, the text lands on row 4
// and the cursor finishes on row 5.
TEST_F(GuardTest, CarrierLossTellsTheSysopAloneAndEndsWithExitCodeZero) {
  platform::Screen().GotoXY(1, 3);
  int code = platform::RunProgram([] { door::DoorCarrierLost(); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ScreenText(4, 1, 34), "Carrier Dropped, returning to BBS.");
  EXPECT_EQ(platform::Screen().WhereY(), 5);
}

TEST_F(GuardTest, ATimeSliceIsGivenUpTheWayTheMultitaskerWants) {
  struct Call {
    int vector;
    std::uint16_t ax;
  };
  static std::vector<Call> calls;
  for (int vector : {0x15, 0x28, 0x2F}) {
    platform::SetInterruptService(static_cast<std::uint8_t>(vector),
                                  [vector](platform::Registers& r) {
                                    calls.push_back({vector, r.AX});
                                  });
  }
  struct Case {
    std::uint8_t kind;
    int vector;
  };
  // Kinds 2 to 5 get the multiplex call with AX 1680h, the release of a time slice. Kind 0 and the
  // kinds above 5 tried here fall back to the DOS idle interrupt, 28h.
  for (Case c : std::vector<Case>{
           {0, 0x28}, {2, 0x2F}, {3, 0x2F}, {4, 0x2F}, {5, 0x2F}, {6, 0x28}, {9, 0x28}}) {
    calls.clear();
    door::MultitaskerKind = c.kind;
    door::DoorReleaseTimeSlice();
    ASSERT_EQ(calls.size(), 1u) << int{c.kind};
    EXPECT_EQ(calls[0].vector, c.vector) << int{c.kind};
    if (c.vector == 0x2F) {
      EXPECT_EQ(calls[0].ax, 0x1680);
    }
  }
  // DESQview's pause is DesqviewPause's business: no idle or multiplex call.
  calls.clear();
  door::MultitaskerKind = 1;
  door::DoorReleaseTimeSlice();
  for (const Call& call : calls) EXPECT_EQ(call.vector, 0x15);
}

// The link on the FOSSIL path, with the FOSSIL's answers scripted: the functions called, in order.
class GuardLinkTest : public GuardTest {
 protected:
  void SetUp() override {
    GuardTest::SetUp();
    serial::PortUseFossil();
    calls.clear();
    platform::SetInterruptService(0x14, [](platform::Registers& r) {
      // Recorded before the answer is written: the signature replaces AX, so a later copy would
      // show 0x19 as the function in place of 0x04.
      calls.push_back(r);
      if (r.AH() == 0x04) r.AX = 0x1954;
    });
  }
  static std::vector<int> Functions() {
    std::vector<int> functions;
    for (const platform::Registers& r : calls) functions.push_back(r.AH());
    return functions;
  }
  // Static because the interrupt service is a lambda without captures. It outlives a single test,
  // hence the clear in SetUp.
  static inline std::vector<platform::Registers> calls;
};

TEST_F(GuardLinkTest, OpeningSetsTheLockedRateWhenThereIsOne) {
  serial::PortSetBaud(38400);
  // Learns the line-setting byte for 38400 from the port code itself, so the test need not spell
  // out the encoding. With no locked rate, the 2400 of BaudRate must give another byte.
  const std::uint8_t locked_code = calls.back().AL();
  for (std::int32_t locked : {38400, 0}) {
    calls.clear();
    Door.ComPort = 2;
    Door.BaudRate = 2400;
    Door.LockedBaudRate = locked;
    door::DoorOpenLink();
    EXPECT_TRUE(Door.LinkOpen);
    ASSERT_EQ(Functions(), (std::vector<int>{0x05, 0x04, 0x00}));
    EXPECT_EQ(calls[0].DX, 1) << "COM2 is the FOSSIL's port 1";
    if (locked != 0) {
      EXPECT_EQ(calls[2].AL(), locked_code);
    } else {
      EXPECT_NE(calls[2].AL(), locked_code);
    }
  }
}

// Two independent choices: an open link adds the flush (08h), and a FOSSIL that was not preset
// adds the deinitialise (05h), always after the flush so that queued output goes out first.
TEST_F(GuardLinkTest, ClosingFlushesAnOpenLinkAndLeavesAPresetFossilAlone) {
  struct Case {
    bool link_open, fossil_preset;
    std::vector<int> functions;
  };
  for (const Case& c : std::vector<Case>{{true, false, {0x08, 0x05}},
                                         {true, true, {0x08}},
                                         {false, false, {0x05}},
                                         {false, true, {}}}) {
    calls.clear();
    Door.LinkOpen = c.link_open;
    serial::Port.FossilPreset = c.fossil_preset;
    door::DoorCloseLink();
    EXPECT_EQ(Functions(), c.functions) << c.link_open << c.fossil_preset;
    EXPECT_FALSE(Door.LinkOpen);
  }
}

TEST_F(GuardLinkTest, TheExitHandlerClosesTheLinkOnlyWhenThereIsACaller) {
  for (bool local_mode : {true, false}) {
    calls.clear();
    Door.LocalMode = local_mode;
    Door.LinkOpen = !local_mode;
    EXPECT_EQ(platform::RunProgram([] { door::InstallDoorExitHandler(); }), 0);
    EXPECT_EQ(Functions(), (local_mode ? std::vector<int>{} : std::vector<int>{0x08, 0x05}));
  }
}

platform::ExitProcedure before_guard = nullptr;
std::vector<int> exit_order;

// The procedure set before installation must still run once, after the guard's handler took its
// place in ExitProc. Despite its name, before_guard holds the value read after installation, which
// is why it equals DoorExitHandler.
TEST_F(GuardTest, ExitHandlerRestoresVideoModeAndCursorThenHandsOn) {
  exit_order.clear();
  int code = platform::RunProgram([] {
    platform::ExitProc = [] { exit_order.push_back(2); };
    door::InstallDoorExitHandler();
    before_guard = platform::ExitProc;
    platform::Screen().SetVideoMode(1);
    // Bit 5 of the start line hides a PC text cursor, so the handler has something to restore.
    platform::Screen().SetCursorShape(0x20, 0);
    Door.StartVideoMode = 3;
    Door.LocalMode = true;
    platform::Halt(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(before_guard, &door::DoorExitHandler);
  EXPECT_EQ(exit_order, std::vector<int>{2});
  EXPECT_EQ(platform::Screen().VideoMode(), 3);
  EXPECT_FALSE(platform::Screen().CursorHidden());
}

}  // namespace
