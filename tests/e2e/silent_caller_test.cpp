// A caller who sends keys but never reads cannot hold the door: the sysop's SIGTERM and SIGINT
// end it on every kind of line, and the exit path gives the full line only a short grace.

#include "silent_caller.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;

struct SilentCase {
  const char* Name;
  e2e::SilentLine Line;
  int Signal;
  int ExitCode;
};

void PrintTo(const SilentCase& silent_case, std::ostream* out) {
  *out << silent_case.Name;
}

class SignalToADoorOnAFullLine : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SignalToADoorOnAFullLine, EndsItThroughTheExitPath) {
  e2e::SilentCaller caller(GetParam().Line, 30);
  ASSERT_TRUE(caller.FillTheLine());
  kill(caller.Pid(), GetParam().Signal);
  EXPECT_EQ(caller.WaitExit(60s), GetParam().ExitCode);
  if (GetParam().ExitCode == 0) {
    EXPECT_FALSE(std::filesystem::exists(caller.Dir() / "VESPERAL" / "VESPERAL.ERR"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SignalToADoorOnAFullLine,
    ::testing::Values(SilentCase{"FdTerminate", e2e::SilentLine::Fd, SIGTERM, 0},
                      SilentCase{"FdInterrupt", e2e::SilentLine::Fd, SIGINT, 255},
                      SilentCase{"TelnetFdTerminate", e2e::SilentLine::TelnetFd, SIGTERM, 0},
                      SilentCase{"TelnetFdInterrupt", e2e::SilentLine::TelnetFd, SIGINT, 255},
                      SilentCase{"TcpTerminate", e2e::SilentLine::Tcp, SIGTERM, 0},
                      SilentCase{"TcpInterrupt", e2e::SilentLine::Tcp, SIGINT, 255}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
