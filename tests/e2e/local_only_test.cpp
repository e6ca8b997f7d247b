// What is meant for the sysop alone (start-up errors, the exit summary, the drawing of the
// sysop's screen) never reaches a caller on standard input and output, nor standard error when
// that is the caller's terminal too; the sysop still finds every error in the error log.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "sample_lord.h"

namespace {

using e2e::ErrorLog;
using e2e::Lines;

namespace fs = std::filesystem;

// A BBS's way of starting a native door: the caller on stdio, nothing else set.
e2e::SessionOptions CallerOnStdio(bool stderr_on_caller) {
  e2e::SessionOptions options;
  options.Lord.ComPort = 1;
  options.Lord.CommType = "LOCAL";
  options.Caller = e2e::CallerLine::Stdio;
  options.StderrOnCallerTerminal = stderr_on_caller;
  return options;
}

struct StartupFailure {
  const char* What;
  const char* Remove;                   // a file of the sample removed, or nullptr
  std::vector<std::string> NodeConfig;  // empty: the sample's
  std::string InfoLine9;
  int ExitCode;
  const char* Logged;    // lines of the log entry
  const char* Repeated;  // the line on standard error, when it is not the caller's
};

TEST(LocalOnly, AStartUpFailureSendsTheStdioCallerNothing) {
  const StartupFailure failures[] = {
      {"missing configuration",
       "NODE1.DAT",
       {},
       "1",
       103,
       "Exitcode = 103\r\nI/O ERROR      :File not open\r\n",
       "vesperal: node 1: ERROR: Configuration file, NODE1.DAT, is missing!\n"},
      {"bad STATUS",
       nullptr,
       {"STATUS YES"},
       "1",
       0,
       "Start-up problem on node 1\r\nERROR: Invalid parameter\r\n",
       "vesperal: node 1: ERROR: Invalid parameter\n"},
      {"missing node information",
       "INFO.1",
       {},
       "1",
       2,
       "Exitcode = 2\r\nDOS ERROR      :File not found\r\n",
       ""},
      {"bad number on line 9",
       nullptr,
       {},
       "COM1",
       106,
       "Exitcode = 106\r\nI/O ERROR      :Bad numeric format\r\n",
       ""},
  };
  for (const StartupFailure& failure : failures) {
    for (bool stderr_on_caller : {false, true}) {
      SCOPED_TRACE(std::string(failure.What) + (stderr_on_caller ? ", stderr the caller's" : ""));
      e2e::SessionOptions options = CallerOnStdio(stderr_on_caller);
      options.Prepare = [&](const fs::path& directory) {
        if (!failure.NodeConfig.empty())
          tools::WriteFileBytes(directory / "NODE1.DAT", Lines(failure.NodeConfig));
        tools::WriteFileBytes(directory / "INFO.1",
                              Lines({"0", "2", "3", "4", "30", "Sysop", "7", "8", failure.InfoLine9,
                                     "38400", "0", "LOCAL"}));
        if (failure.Remove != nullptr) fs::remove(directory / failure.Remove);
      };
      e2e::DoorSession session(options);
      EXPECT_EQ(session.WaitExit(), failure.ExitCode);
      session.Pump(100);
      EXPECT_EQ(session.CallerBytes(), "") << "not one byte for the caller";
      std::string log = ErrorLog(session);
      EXPECT_NE(log.find(failure.Logged), std::string::npos) << log;
      EXPECT_EQ(session.Stderr(), stderr_on_caller ? "" : failure.Repeated);
    }
  }
}

// A run-time error in the middle of the visit (the disk fills up while it is written back):
// the caller saw the game, and nothing of the sysop's summary or screen.
TEST(LocalOnly, ARunTimeErrorSummaryStaysOffTheStdioCallersTerminal) {
  for (bool stderr_on_caller : {false, true}) {
    e2e::SessionOptions options = CallerOnStdio(stderr_on_caller);
    options.FileSizeLimitBytes = 1024;  // less than the sample's PLAYER.DAT
    e2e::DoorSession session(options);
    ASSERT_TRUE(session.WaitCallerText("(G)o Kill Monsters Instead..."));
    session.SendCaller("g");
    ASSERT_TRUE(session.WaitCallerText("  Press any key to continue..."));
    session.SendCaller(" ");
    EXPECT_EQ(session.WaitExit(), 101);
    session.Pump(100);
    const std::string& received = session.CallerBytes();
    for (std::string_view local_only :
         {"Run-time error occurred", "Exitcode", "Disk write error", "Address of error", "F2=Chat",
          "\x1b[3 q", "\x1b[?25l", "\x1b[0 q"})
      EXPECT_EQ(received.find(local_only), std::string::npos)
          << ::testing::PrintToString(std::string(local_only));
    EXPECT_NE(ErrorLog(session).find("Exitcode = 101\r\n"), std::string::npos);
    EXPECT_EQ(session.Stderr(), "");
  }
}

// The caller's line named by a path or a descriptor that is the door's own terminal is the
// caller's alone, as stdio is: the sysop's screen is not drawn over the caller's.
TEST(LocalOnly, ALineOnTheDoorsOwnTerminalIsTheCallersAlone) {
  for (const char* setting : {"/dev/stdin", "fd:0"}) {
    SCOPED_TRACE(setting);
    e2e::SessionOptions options = CallerOnStdio(false);
    options.Environment = {{"VESPERAL_COM1", setting}};
    e2e::DoorSession session(options);
    ASSERT_TRUE(session.WaitCallerText("(G)o Kill Monsters Instead..."));
    session.Pump(1200);  // past a turn of the status clock
    EXPECT_EQ(session.CallerBytes().find("F2=Chat"), std::string::npos);
    session.CloseCaller();
    EXPECT_EQ(session.WaitExit(), 0);
  }
}

}  // namespace
