/*
 * Raises real signals in the test process and checks how platform::CheckSignals answers them
 * inside a program run. The shared `chain_ran` records the path: 0 when the body went on after the
 * check, 1 when the exit handler ran. So {1} means that the check ended the program and {0, 1}
 * that it returned and the body finished. The fixture installs the handlers and clears the record
 * before each test.
 */
#include "platform/host/loop/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "host_fixture.h"
#include "platform/dos/runtime.h"
#include "platform/host/line/memory_channel.h"

namespace {

std::vector<int> chain_ran;

class SignalsTest : public unit_test::HostFixture {
 protected:
  void SetUp() override {
    platform::InstallSignalHandlers();
    chain_ran.clear();
  }
  void TearDown() override {
    // Signal handlers belong to the whole process and would otherwise outlast the test.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
      std::signal(signal_number, SIG_DFL);
  }
  // Runs CheckSignals as a program body with an exit chain; returns the exit code.
  static int CheckInProgram() {
    return platform::RunProgram([] {
      platform::ExitProc = [] { chain_ran.push_back(1); };
      platform::CheckSignals();
      chain_ran.push_back(0);  // CheckSignals returned
    });
  }
};

TEST_F(SignalsTest, InterruptIsTheBreakKeyAndTerminateAnOrderlyEnd) {
  struct Case {
    int signal_number;
    int exit_code;
  };
  for (Case c : {Case{SIGINT, 255}, Case{SIGTERM, 0}}) {
    chain_ran.clear();
    // Raised before the program starts; the signal waits until CheckSignals looks.
    std::raise(c.signal_number);
    EXPECT_EQ(CheckInProgram(), c.exit_code) << c.signal_number;
    EXPECT_EQ(chain_ran, std::vector<int>{1}) << "the exit chain ran, the body did not go on";
    EXPECT_FALSE(platform::Runtime.ErrorPending);
    // The signal is acted on once.
    chain_ran.clear();
    EXPECT_EQ(CheckInProgram(), 0);
    EXPECT_EQ(chain_ran, (std::vector<int>{0, 1}));
  }
}

TEST_F(SignalsTest, AHangupDropsTheCarrierOfTheCallersChannel) {
  auto owned = std::make_unique<platform::MemoryChannel>();
  platform::MemoryChannel* caller = owned.get();
  // The channel must be in place before the signal: without a caller, a hangup ends the program at
  // the check instead.
  platform::SetComChannel(1, std::move(owned));
  std::raise(SIGHUP);
  // The carrier check of the session ends it, not the signal check.
  EXPECT_EQ(CheckInProgram(), 0);
  EXPECT_EQ(chain_ran, (std::vector<int>{0, 1}));
  EXPECT_FALSE(caller->Carrier()) << "the carrier stays lost";
}

TEST_F(SignalsTest, ASignalOnTheWayOutDoesNotCutTheExitChainShort) {
  platform::SetComChannel(1, std::make_unique<platform::MemoryChannel>());
  int exit_code = platform::RunProgram([] {
    platform::ExitProc = [] {
      // Halt(3) has already begun the exit when the signal comes. CheckSignals returns here, so
      // the handler finishes and the code stays 3 rather than becoming SIGTERM's 0.
      std::raise(SIGTERM);
      platform::CheckSignals();
      chain_ran.push_back(1);  // the exit chain went on
    };
    platform::Halt(3);
  });
  EXPECT_EQ(exit_code, 3);
  EXPECT_EQ(chain_ran, std::vector<int>{1});
  EXPECT_TRUE(platform::SignalledOnTheWayOut()) << "the caller's grace ends";
}

TEST_F(SignalsTest, AHangupWithoutACallerEndsTheSessionAtTheNextCheck) {
  std::raise(SIGHUP);
  EXPECT_EQ(CheckInProgram(), 0);
  EXPECT_EQ(chain_ran, std::vector<int>{1});
}

TEST_F(SignalsTest, NoSignalNoEnd) {
  EXPECT_EQ(CheckInProgram(), 0);
  EXPECT_EQ(chain_ran, (std::vector<int>{0, 1}));
}

}  // namespace
