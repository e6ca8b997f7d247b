// A caller on the real telnet client, as from a Linux shell: with VESPERAL_TERMINAL=modern the
// Delete key that the client's Backspace sends corrects a name and a clear screen homes the
// cursor; without it the door's bytes stay those of a BBS terminal.

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

e2e::SessionOptions TelnetCaller(bool modern) {
  e2e::SessionOptions options;
  options.Caller = e2e::CallerLine::Telnet;
  options.Lord.PlayerIndex = 1;  // Borin, who may look for a wife
  if (modern) options.Environment.emplace_back("VESPERAL_TERMINAL", "modern");
  return options;
}

// Into the church and on to the marriage, where the door asks for a name.
bool AtTheMarriagePrompt(e2e::DoorSession& session) {
  if (!session.WaitCallerText("Kell's Church")) return false;
  session.SendCaller("f");
  if (!session.WaitCallerText("  Duskhaven Church ---> Inside")) return false;
  session.SendCaller("m");
  return session.WaitCallerText("Whom :");
}

TEST(ModernTerminalCaller, DeleteCorrectsTheNameAndTheSearchFindsThePlayer) {
  e2e::DoorSession session(TelnetCaller(true));
  ASSERT_TRUE(AtTheMarriagePrompt(session));
  session.SendCaller(
      "Natx\x7f\x7f\x7f"
      "atalia\r");
  ASSERT_TRUE(session.WaitCallerText("Natalia ?"));
  EXPECT_TRUE(session.WaitCallerText("  Whom : Natalia"));
  EXPECT_NE(session.CallerBytes().find("\x1b[2J\x1b[H"), std::string::npos);
  session.SendCaller("n");
  session.CloseCaller();
  EXPECT_EQ(session.WaitExit(), 0);
}

TEST(ModernTerminalCaller, WithoutTheSettingTheBytesStayAsABbsTerminalExpects) {
  e2e::DoorSession session(TelnetCaller(false));
  ASSERT_TRUE(AtTheMarriagePrompt(session));
  session.SendCaller("Nat\x7f");
  ASSERT_TRUE(session.WaitCallerText("  Whom : Nat."));
  EXPECT_NE(session.CallerBytes().find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(session.CallerBytes().find("\x1b[2J\x1b[H"), std::string::npos);
  session.CloseCaller();
  EXPECT_EQ(session.WaitExit(), 0);
}

}  // namespace
