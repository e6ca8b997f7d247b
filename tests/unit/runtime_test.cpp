/*
 * Runs small program bodies under platform::RunProgram and checks the exit code it returns and the
 * exit handlers that ran on the way out. Each handler appends its own number to the shared
 * `order`, so the vector shows the sequence; a test that uses it clears it first. The last test is
 * separate and checks the cut-off and the record form of a four-character counted string.
 */
#include "platform/dos/runtime.h"

#include <gtest/gtest.h>

#include <vector>

#include "host_fixture.h"
#include "shared/counted_string.h"

namespace {

std::vector<int> order;
platform::ExitProcedure displaced = nullptr;

void FirstInstalled() {
  order.push_back(1);
}
void SecondInstalled() {
  order.push_back(2);
  // Puts the replaced handler back into ExitProc, so that the chain goes on to FirstInstalled
  // after this one.
  platform::ExitProc = displaced;
}
void HaltingHandler() {
  order.push_back(3);
  platform::Halt(7);
}

void InstallBoth() {
  platform::ExitProc = FirstInstalled;
  displaced = platform::ExitProc;
  platform::ExitProc = SecondInstalled;
}

class RunProgram : public unit_test::HostFixture {};

TEST_F(RunProgram, RunsTheExitChainNewestFirstAndKeepsTheHaltCode) {
  order.clear();
  int code = platform::RunProgram([] {
    InstallBoth();
    platform::Halt(255);
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST_F(RunProgram, RunErrorSetsThePendingFlagAndTheCode) {
  int code = platform::RunProgram([] { platform::RunError(103); });
  EXPECT_EQ(code, 103);
  EXPECT_TRUE(platform::Runtime.ErrorPending);
}

TEST_F(RunProgram, AHaltInsideTheExitChainEndsItAtOnce) {
  order.clear();
  int code = platform::RunProgram([] {
    platform::ExitProc = FirstInstalled;
    displaced = platform::ExitProc;
    platform::ExitProc = HaltingHandler;
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(order, (std::vector<int>{3}));
}

TEST(CountedString, CutsLongerTextsAndKeepsRecordBytesAfterTheText) {
  shared::CountedString<4> text("Natalia");
  EXPECT_EQ(text.view(), "Nata");
  text.Append("xyz");
  EXPECT_EQ(text.view(), "Nata");

  // A length byte and four characters. Writing "Z" changes bytes 0 and 1; the old 'b' stays in
  // byte 2, and reading back stops at length 1.
  std::uint8_t field[5] = {3, 'a', 'b', 'c', 'd'};
  shared::CountedString<4>("Z").ToRecord(field);
  EXPECT_EQ(field[0], 1);
  EXPECT_EQ(field[1], 'Z');
  EXPECT_EQ(field[2], 'b');
  EXPECT_EQ(shared::CountedString<4>::FromRecord(field).view(), "Z");
}

}  // namespace
