// The session guard in the real door, under a clock the test sets (libfaketime): the sysop's
// status rows, the time limit, the sysop's time keys and a status line switched off.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "sample_lord.h"
#include "silent_caller.h"

namespace {

namespace fs = std::filesystem;

constexpr int StatusRow = 23;  // rows count from 0 here
constexpr int LegendRow = 24;
// The time starts here whatever its width: "30:00" fills columns 71 to 75, "5:00" only 71 to 74.
constexpr int TimeColumn = 71;

// A frozen time of day for the door, changed by the test while the door runs.
class FakeClock {
 public:
  explicit FakeClock(const std::string& time) { Set(time); }
  // The time is written without a leading @, so libfaketime holds it still instead of letting it
  // run on from there.
  void Set(const std::string& time) { tools::WriteFileBytes(file_, time + "\n"); }

  // Tries the usual install places in turn; an empty path means none exists, which SetUp turns
  // into a skip.
  static fs::path Library() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/faketime/libfaketime.so.1"})
      if (fs::exists(path)) return path;
    return {};
  }
  std::vector<std::pair<std::string, std::string>> Environment() const {
    // FAKETIME_NO_CACHE makes the library read the file again for each time request; otherwise a
    // Set would show only after a delay. The monotonic clock stays real, so timeouts measured with
    // it still run out while the time of day is frozen.
    return {{"LD_PRELOAD", Library().string()},
            {"FAKETIME_TIMESTAMP_FILE", file_.string()},
            {"FAKETIME_NO_CACHE", "1"},
            {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}};
  }

 private:
  tools::TemporaryDirectory directory_;
  // Must be declared after directory_, whose path it uses. The constructor then writes the first
  // time, so the file exists before a door is started with it.
  fs::path file_ = directory_.Path() / "now";
};

class GuardSession : public ::testing::Test {
 protected:
  // Without the library the door would run on the real clock and could not show the exact times
  // expected here.
  void SetUp() override {
    if (FakeClock::Library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  }
  e2e::SessionOptions Options(const FakeClock& clock, int minutes_left) {
    e2e::SessionOptions options;
    options.Lord.MinutesLeft = minutes_left;
    options.Environment = clock.Environment();
    return options;
  }
  // Gives an empty string while the row does not reach the time column, so a wait polls again
  // instead of substr throwing on a short row.
  static std::string TimeShown(e2e::DoorSession& session) {
    std::string row = session.LocalRow(StatusRow);
    return row.size() > TimeColumn ? row.substr(TimeColumn) : std::string();
  }
  // A key the title screen ignores starts a new wait, whose first poll refreshes the status.
  static bool RefreshShows(e2e::DoorSession& session, const std::string& time) {
    session.SendCaller("x");
    return session.WaitUntil([&] { return TimeShown(session) == time; }, "the time left " + time);
  }
};

TEST_F(GuardSession, StatusRowsShowNameTitleTimeLeftAndLegend) {
  FakeClock clock("2026-03-10 12:00:00");
  e2e::DoorSession session(Options(clock, 30));
  ASSERT_TRUE(session.WaitUntil([&] { return TimeShown(session) == "30:00"; }, "30:00"));
  EXPECT_EQ(session.LocalRow(StatusRow),
            "SYSOP TESTER               Duskhaven Church - Node 1                   30:00");
  EXPECT_EQ(session.LocalRow(LegendRow),
            "           F2=Chat       F7=+5Min       F8=-5Min       F10=Eject");
  EXPECT_EQ(session.LocalCell(StatusRow, 0).fg, 2);
  EXPECT_EQ(session.LocalCell(StatusRow, 0).bg, 1);
  EXPECT_EQ(session.LocalCell(LegendRow, 78).bg, 1);
  EXPECT_EQ(session.LocalCell(LegendRow, 79).bg, 0) << "the last cell is never written";
  EXPECT_EQ(session.CallerBytes().find("F10=Eject"), std::string::npos);

  // 5:55 have passed since 12:00:00, and 30:00 less 5:55 is 24:05.
  clock.Set("2026-03-10 12:05:55");
  EXPECT_TRUE(RefreshShows(session, "24:05"));
  clock.Set("2026-03-10 12:06:00");
  EXPECT_TRUE(RefreshShows(session, "24:00"));
  EXPECT_TRUE(session.Running());
}

TEST_F(GuardSession, TheHourWrapsOnceAtMidnight) {
  FakeClock clock("2026-03-09 23:58:00");
  e2e::DoorSession session(Options(clock, 10));
  ASSERT_TRUE(session.WaitUntil([&] { return TimeShown(session) == "10:00"; }, "10:00"));
  // From 23:58 to 00:03 is five minutes although the time of day went down, so 10:00 becomes 5:00.
  clock.Set("2026-03-10 00:03:00");
  EXPECT_TRUE(RefreshShows(session, "5:00"));
}

// The clock stands still throughout, so only the keys change the time: 10:00 plus 5 is 15:00, two
// steps down give 5:00, and the third leaves nothing and ends the session.
TEST_F(GuardSession, SysopsTimeKeysShowAtTheNextRefreshAndCanEndTheSession) {
  FakeClock clock("2026-03-10 12:00:00");
  e2e::DoorSession session(Options(clock, 10));
  ASSERT_TRUE(session.WaitUntil([&] { return TimeShown(session) == "10:00"; }, "10:00"));
  session.SendLocal(e2e::keys::F7);
  EXPECT_TRUE(session.WaitUntil([&] { return TimeShown(session) == "15:00"; }, "15:00"));
  session.SendLocal(e2e::keys::F8);
  session.SendLocal(e2e::keys::F8);
  EXPECT_TRUE(session.WaitUntil([&] { return TimeShown(session) == "5:00"; }, "5:00"));
  session.SendLocal(e2e::keys::F8);  // no whole minute left
  EXPECT_EQ(session.WaitExit(), 0);
  session.Pump(100);
  const std::string& bytes = session.CallerBytes();
  std::size_t end = bytes.rfind("Normal Termination\r\n");
  // Whether the closing line gets through depends on the harness's answer, and both outcomes are
  // checked: the line must be there, or it must be absent.
  if (e2e::ClosingLineReachesCaller()) {
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(bytes.substr(end - 2, 2), "\r\n") << "an empty line before the closing line";
  } else {
    EXPECT_EQ(end, std::string::npos);
  }
  // Running out of time is an ordinary end, so no error file may appear.
  EXPECT_FALSE(fs::exists(session.Dir() / "VESPERAL" / "VESPERAL.ERR"));
}

TEST_F(GuardSession, WithTheStatusLineOffRowTwentyFiveStaysUnusedAndTimeNeverRunsOut) {
  FakeClock clock("2026-03-10 12:00:00");
  // One minute is allowed and the clock then jumps by thirty, so a limit still in force would end
  // the session at the next check.
  e2e::SessionOptions options = Options(clock, 1);
  options.Lord.NodeConfig = {"STATUS OFF", "COLOR"};
  e2e::DoorSession session(options);
  ASSERT_TRUE(session.WaitCallerText("Kell's Church"));
  clock.Set("2026-03-10 12:30:00");
  // The title ignores this key, but it starts a new wait after the clock has moved; only then does
  // "f" go inside.
  session.SendCaller("x");
  session.SendCaller("f");
  ASSERT_TRUE(session.WaitCallerText("et The Hell Out"));
  EXPECT_TRUE(session.Running());
  EXPECT_EQ(session.LocalRow(LegendRow), "");
  EXPECT_EQ(session.LocalScreen().find("Duskhaven Church - Node"), std::string::npos);
  session.SendCaller("g");
  ASSERT_TRUE(session.WaitCallerText("Press any key"));
  session.SendCaller(" ");
  EXPECT_EQ(session.WaitExit(), 0);
}

}  // namespace

namespace {

// Needs no set clock, so it is a plain TEST and also runs where libfaketime is not installed.
TEST(GuardEject, TheSysopsEjectTellsTheCallerAndEndsInOrder) {
  e2e::DoorSession session;
  ASSERT_TRUE(session.WaitCallerText("Kell's Church"));
  session.SendLocal(e2e::keys::F10);
  EXPECT_EQ(session.WaitExit(), 0);
  session.Pump(100);
  const std::string& bytes = session.CallerBytes();
  std::size_t message =
      bytes.find("The SYSOP has terminated the game and is returning you to the BBS!");
  ASSERT_NE(message, std::string::npos);
  // Two empty lines, then the message in bright white on black.
  std::size_t lines = bytes.rfind("\r\n\r\n", message);
  ASSERT_NE(lines, std::string::npos);
  // The search starts behind the four bytes of the two line ends and skips the characters colour
  // sequences are made of, so the first other byte must be the message's own.
  EXPECT_EQ(bytes.find_first_not_of("\x1b[0123456789;m", lines + 4), message);
  // The message's row is not assumed: all 25 are searched, and the colours are read at the column
  // where "The" begins.
  for (int row = 0; row < 25; ++row) {
    if (session.CallerRow(row).find("The SYSOP has terminated") == std::string::npos) continue;
    e2e::Cell cell = session.CallerCell(row, static_cast<int>(session.CallerRow(row).find("The")));
    EXPECT_EQ(cell.fg, 15);
    EXPECT_EQ(cell.bg, 0);
  }
  EXPECT_EQ(bytes.find("Normal Termination\r\n", message) != std::string::npos,
            e2e::ClosingLineReachesCaller());
}

// A caller who keeps the line full by never reading cannot hold the door past the time limit:
// the wait for room ends with the session when the minute is up.
TEST_F(GuardSession, TheTimeLimitEndsASessionWhoseCallerNeverReads) {
  FakeClock clock("2026-03-10 12:00:00");
  e2e::SilentCaller caller(e2e::SilentLine::Fd, 1, clock.Environment());
  // The line has to be full before the clock moves, so that the limit runs out on a door that has
  // no room to write.
  ASSERT_TRUE(caller.FillTheLine());
  // Exactly one minute on, which uses up the limit. The 60 seconds below are real time and only
  // bound the test's own wait.
  clock.Set("2026-03-10 12:01:00");
  EXPECT_EQ(caller.WaitExit(std::chrono::seconds(60)), 0);
  EXPECT_FALSE(fs::exists(caller.Dir() / "VESPERAL" / "VESPERAL.ERR"));
}

}  // namespace
