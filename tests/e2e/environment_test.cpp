// What the door finds out about its surroundings, end to end: the caller's terminal asked for
// RIP (and the answer's bytes after the probe reaching the game as keys), and the multitasker
// line that only the sysop sees.

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

constexpr std::string_view Title = "  Kell's Church  -  A LORD IGM!";
constexpr std::string_view Inside = "  Duskhaven Church ---> Inside";
constexpr std::string_view RunningAway = "  Duskhaven Church ---> Running Like A Rat!";
// The probe and, before it, the caller's colours turned black on black.
constexpr std::string_view ProbeBytes = "\x1b[0;30m\r\n\x1b[!";

e2e::SessionOptions AnsweringProbe(std::string answer) {
  e2e::SessionOptions options;
  options.ProbeAnswer = std::move(answer);
  return options;
}

// The title waits for F or G. The answer's 15th byte is a G: had it reached the game, the
// player would have run away; the F after it enters the church without the caller typing.
TEST(EnvironmentRipProbe, UpperCaseAnswerIsDetectedItsNextByteDroppedTheRestAreKeys) {
  e2e::DoorSession session(AnsweringProbe("RIPSCRIP015400gf"));
  ASSERT_TRUE(session.WaitLocalShowed("Checking for RIP"));
  ASSERT_TRUE(session.WaitLocalShowed("Rip Detected"));
  ASSERT_TRUE(session.WaitCallerText(Inside));
  EXPECT_EQ(session.CallerScreen().find(RunningAway), std::string::npos);
  EXPECT_NE(session.CallerBytes().find(ProbeBytes), std::string::npos);
  EXPECT_EQ(session.CallerBytes().find("RIP"), std::string::npos) << "the sysop's texts only";

  session.SendCaller("g");
  session.SendCaller(" ");
  EXPECT_EQ(session.WaitExit(), 0);
}

// Lower case is no RIP answer, and then no byte is dropped: the 15th byte is the F.
TEST(EnvironmentRipProbe, LowerCaseAnswerIsNotDetectedAndNothingIsDropped) {
  e2e::DoorSession session(AnsweringProbe("ripscrip015400f"));
  ASSERT_TRUE(session.WaitLocalShowed("Checking for RIP"));
  ASSERT_TRUE(session.WaitCallerText(Inside));
  EXPECT_FALSE(session.LocalShowed("Rip Detected"));

  session.CloseCaller();
  EXPECT_EQ(session.WaitExit(), 0);
}

TEST(EnvironmentRipProbe, SilentTerminalCostsTheBoundedWaitAndTheSessionGoesOn) {
  e2e::SessionOptions options;
  options.AnswerTerminalProbe = false;
  e2e::DoorSession session(options);
  ASSERT_TRUE(session.WaitCallerText(Title));
  EXPECT_TRUE(session.WaitLocalShowed("Checking for RIP"));
  EXPECT_FALSE(session.LocalShowed("Rip Detected"));
  EXPECT_NE(session.CallerBytes().find(ProbeBytes), std::string::npos);

  session.SendCaller("f");
  ASSERT_TRUE(session.WaitCallerText(Inside));
  session.CloseCaller();
  EXPECT_EQ(session.WaitExit(), 0);
}

TEST(EnvironmentRipProbe, LocalSessionSendsNoProbe) {
  e2e::SessionOptions options;
  options.Caller = e2e::CallerLine::None;
  options.Lord.ComPort = 0;
  e2e::DoorSession session(options);
  ASSERT_TRUE(session.WaitLocalText(Title));
  EXPECT_FALSE(session.LocalShowed("Checking for RIP"));
  session.SendLocal("g");
  session.SendLocal(" ");
  EXPECT_EQ(session.WaitExit(), 0);
}

// This PC runs DOS 6.22 without a multitasker: time goes back through the DOS idle interrupt
// unless /W asks for the multiplex release.
struct MultitaskerCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::string_view Shown;
  std::string_view NotShown;
};

class EnvironmentMultitasker : public ::testing::TestWithParam<MultitaskerCase> {};

TEST_P(EnvironmentMultitasker, OnlyTheSysopIsToldWhatWasFound) {
  e2e::SessionOptions options;
  options.Arguments = GetParam().Arguments;
  e2e::DoorSession session(options);
  ASSERT_TRUE(session.WaitLocalText(GetParam().Shown));
  ASSERT_TRUE(session.WaitCallerText(Title));
  EXPECT_FALSE(session.LocalShowed(GetParam().NotShown));
  EXPECT_EQ(session.CallerBytes().find("Detected"), std::string::npos);

  session.CloseCaller();
  EXPECT_EQ(session.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, EnvironmentMultitasker,
    ::testing::Values(MultitaskerCase{"IdleInterrupt", {"/N1"}, "Dos 5.0+ Detected", "Network"},
                      MultitaskerCase{"MultiplexRelease",
                                      {"/N1", "/W"},
                                      "Dos 5.0 with Network Detected",
                                      "Dos 5.0+ Detected"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
