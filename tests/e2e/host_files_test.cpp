// The real vesperal in a temporary LORD directory with a caller on standard input and output:
// the host files it leaves behind after a visit, and how every start-up failure ends it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "sample_lord.h"

namespace {

using e2e::ErrorLog;
using e2e::Lines;

namespace fs = std::filesystem;
using tools::ReadFileBytes;

ino_t InodeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_ino;
}

fs::path At(const e2e::DoorSession& session, const char* name) {
  return session.Dir() / name;
}

// The door with the caller on its standard input and output, player 5 of the sample directory;
// `prepare` changes the directory before the door starts.
e2e::SessionOptions CallerOnStdio(std::function<void(const fs::path&)> prepare = {},
                                  std::vector<std::string> arguments = {"/N1"}) {
  e2e::SessionOptions options;
  options.Lord.ComPort = 1;
  options.Lord.CommType = "LOCAL";
  options.Lord.PlayerIndex = 5;
  options.Caller = e2e::CallerLine::Stdio;
  options.Environment = {{"VESPERAL_LOCAL", "none"}};
  options.Arguments = std::move(arguments);
  options.Prepare = std::move(prepare);
  return options;
}

// Leaves the church at its title screen; the door's exit code.
int LeaveAtTheTitle(e2e::DoorSession& session) {
  if (!session.WaitCallerBytes("o Kill Monsters Instead...")) return -1;
  session.SendCaller("g");
  if (!session.WaitCallerBytes("Press any key to continue...")) return -1;
  session.SendCaller(" ");
  return session.WaitExit();
}

TEST(HostFiles, AVisitEndingOnTheTitleWritesBackRecordAndMinutesOnly) {
  std::string long_line(100, 'L');
  std::string players_before;
  std::string daily_before;
  ino_t player_inode = 0;
  ino_t daily_inode = 0;
  e2e::DoorSession session(CallerOnStdio([&](const fs::path& directory) {
    tools::WriteFileBytes(directory / "INFO.1",
                          Lines({"5", "2", "3", "4", "30", "Sysop Tester", long_line, "8", "1",
                                 "38400", "0", "LOCAL", "after twelve"}));
    players_before = ReadFileBytes(directory / "PLAYER.DAT");
    daily_before = ReadFileBytes(directory / "VESPERAL/VESPERAL.DAT");
    player_inode = InodeOf(directory / "PLAYER.DAT");
    daily_inode = InodeOf(directory / "VESPERAL/VESPERAL.DAT");
  }));
  EXPECT_EQ(LeaveAtTheTitle(session), 0);
  EXPECT_EQ(ReadFileBytes(At(session, "PLAYER.DAT")), players_before);
  EXPECT_NE(InodeOf(At(session, "PLAYER.DAT")), player_inode);  // rewritten, same contents
  std::string info = ReadFileBytes(At(session, "INFO.1"));
  std::string expected_head = Lines({"5", "2", "3", "4"});
  EXPECT_EQ(info.substr(0, expected_head.size()), expected_head);
  std::string rest = Lines(
      {"Sysop Tester", std::string(80, 'L'), "8", "1", "38400", "0", "LOCAL", "after twelve"});
  EXPECT_TRUE(info == expected_head + "30\r\n" + rest || info == expected_head + "29\r\n" + rest)
      << info;
  EXPECT_EQ(ReadFileBytes(At(session, "VESPERAL/VESPERAL.DAT")), daily_before);
  EXPECT_EQ(InodeOf(At(session, "VESPERAL/VESPERAL.DAT")), daily_inode);
  EXPECT_EQ(ErrorLog(session), "");
  for (const char* temporary : {"Player.TMP", "INF.TMP", "VESPERAL/VESPERAL.TMP"})
    EXPECT_FALSE(fs::exists(At(session, temporary))) << temporary;
}

// PLAYER.DAT that ends in part of a record (the host game stopped in the middle of adding a
// player): the part is no player, but the write-back keeps its bytes where they were.
TEST(HostFiles, TheWriteBackKeepsATornLastRecord) {
  std::string players_before;
  e2e::DoorSession session(CallerOnStdio([&](const fs::path& directory) {
    std::string torn(100, '\x5a');
    players_before = ReadFileBytes(directory / "PLAYER.DAT") + torn;
    tools::WriteFileBytes(directory / "PLAYER.DAT", players_before);
  }));
  EXPECT_EQ(LeaveAtTheTitle(session), 0);
  std::string players_after = ReadFileBytes(At(session, "PLAYER.DAT"));
  EXPECT_EQ(players_after.size(), players_before.size());
  EXPECT_TRUE(players_after == players_before);
}

TEST(HostFiles, EveryStartUpFailureEndsWithItsCode) {
  struct Case {
    const char* what;
    const char* remove;
    std::vector<std::string> node_config;  // empty: the sample's
    std::string info_line_9;
    int exit_code;
    const char* logged;  // lines of the log entry
  } cases[] = {
      {"missing configuration",
       "NODE1.DAT",
       {},
       "1",
       103,
       "Exitcode = 103\r\nI/O ERROR      :File not open\r\n"},
      {"bad STATUS",
       nullptr,
       {"STATUS YES"},
       "1",
       0,
       "Start-up problem on node 1\r\nERROR: Invalid parameter\r\n"},
      {"missing node information",
       "INFO.1",
       {},
       "1",
       2,
       "Exitcode = 2\r\nDOS ERROR      :File not found\r\n"},
      {"bad number on line 9",
       nullptr,
       {},
       "COM1",
       106,
       "Exitcode = 106\r\nI/O ERROR      :Bad numeric format\r\n"},
  };
  for (const Case& c : cases) {
    std::string players_before;
    ino_t player_inode = 0;
    e2e::DoorSession session(CallerOnStdio([&](const fs::path& directory) {
      if (!c.node_config.empty())
        tools::WriteFileBytes(directory / "NODE1.DAT", Lines(c.node_config));
      tools::WriteFileBytes(directory / "INFO.1",
                            Lines({"5", "2", "3", "4", "30", "Sysop", "7", "8", c.info_line_9,
                                   "38400", "0", "LOCAL"}));
      if (c.remove != nullptr) fs::remove(directory / c.remove);
      players_before = ReadFileBytes(directory / "PLAYER.DAT");
      player_inode = InodeOf(directory / "PLAYER.DAT");
    }));
    EXPECT_EQ(session.WaitExit(), c.exit_code) << c.what;
    std::string log = ErrorLog(session);
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ":\n" << log;
    EXPECT_EQ(ReadFileBytes(At(session, "PLAYER.DAT")), players_before) << c.what;
    EXPECT_EQ(InodeOf(At(session, "PLAYER.DAT")), player_inode) << c.what;  // nothing written
  }
}

TEST(HostFiles, NodeZeroReadsItsOwnFilesAndThenMissesInfoOne) {
  e2e::DoorSession session(CallerOnStdio(
      [](const fs::path& directory) {
        fs::rename(directory / "NODE1.DAT", directory / "NODE0.DAT");
        fs::rename(directory / "INFO.1", directory / "INFO.0");
      },
      {"/N0"}));
  EXPECT_EQ(session.WaitExit(), 103);
  EXPECT_NE(ErrorLog(session).find("Exitcode = 103\r\n"), std::string::npos);
}

// Without the church's configuration file the visit ends before its title: the sysop is told the
// code of the failed open, the caller sees nothing of the game and no file is written.
TEST(HostFilesWithoutConfiguration, TheVisitEndsAtOnceWithCodeZero) {
  e2e::SessionOptions options;
  options.Lord.WriteChurchConfig = false;
  std::string players_before;
  std::string info_before;
  ino_t player_inode = 0;
  ino_t info_inode = 0;
  options.Prepare = [&](const fs::path& directory) {
    players_before = ReadFileBytes(directory / "PLAYER.DAT");
    info_before = ReadFileBytes(directory / "INFO.1");
    player_inode = InodeOf(directory / "PLAYER.DAT");
    info_inode = InodeOf(directory / "INFO.1");
  };
  e2e::DoorSession session(options);
  EXPECT_TRUE(session.WaitLocalShowed("Cannot reset VESPERAL.CFG"));
  EXPECT_TRUE(session.WaitLocalShowed("2 : IOResult"));
  EXPECT_EQ(session.WaitExit(), 0);
  // The exit report's line, where it reaches the caller, is all the caller's screen holds.
  std::string caller_screen = session.CallerScreen();
  if (e2e::ClosingLineReachesCaller()) {
    std::size_t report = caller_screen.find("Normal Termination");
    ASSERT_NE(report, std::string::npos) << caller_screen;
    caller_screen.erase(report, std::string_view("Normal Termination").size());
  }
  EXPECT_EQ(caller_screen.find_first_not_of(" \n"), std::string::npos) << session.CallerScreen();
  EXPECT_EQ(ReadFileBytes(session.Dir() / "PLAYER.DAT"), players_before);
  EXPECT_EQ(InodeOf(session.Dir() / "PLAYER.DAT"), player_inode);
  EXPECT_EQ(ReadFileBytes(session.Dir() / "INFO.1"), info_before);
  EXPECT_EQ(InodeOf(session.Dir() / "INFO.1"), info_inode);
  EXPECT_FALSE(fs::exists(session.Dir() / "VESPERAL" / "VESPERAL.ERR"));
}

}  // namespace
