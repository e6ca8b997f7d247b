// The real vesperal in a temporary LORD directory with a caller on standard input and output:
// the host files it leaves behind after a visit, and how every start-up failure ends it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "sample_lord.h"

namespace {

namespace fs = std::filesystem;
using tools::ReadFileBytes;

// One run of the door with the caller on a socket pair as its standard input and output.
class DoorRun {
 public:
  DoorRun(const fs::path& directory, const std::vector<std::string>& arguments) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    child_ = ::fork();
    if (child_ == 0) {
      ::dup2(pair[1], 0);
      ::dup2(pair[1], 1);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      if (::chdir(directory.c_str()) != 0) ::_exit(127);
      ::setenv("VESPERAL_LOCAL", "none", 1);
      std::vector<char*> argv{const_cast<char*>(VESPERAL_BINARY)};
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execv(VESPERAL_BINARY, argv.data());
      ::_exit(127);
    }
    ::close(pair[1]);
    caller_ = pair[0];
  }
  ~DoorRun() {
    if (child_ > 0 && !exited_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    ::close(caller_);
  }

  // Reads what the door sends until `text` has arrived (true) or the door ends (false).
  bool WaitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd ready{caller_, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t got = ::read(caller_, buffer, sizeof buffer);
      if (got <= 0) return false;
      received_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  void Type(const std::string& keys) {
    if (::write(caller_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      std::abort();
  }
  int ExitCode() {
    int status = 0;
    ::waitpid(child_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

 private:
  pid_t child_ = -1;
  int caller_ = -1;
  bool exited_ = false;
  std::string received_;
};

ino_t InodeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_ino;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class HostFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    sample.ComPort = 1;  // the caller is on standard input and output
    sample.CommType = "LOCAL";
    sample.PlayerIndex = 5;
    tools::MakeSampleLord(directory.Path(), sample);
  }
  fs::path At(const char* name) const { return directory.Path() / name; }
  std::string ErrorLog() const {
    return fs::exists(At("VESPERAL/VESPERAL.ERR")) ? ReadFileBytes(At("VESPERAL/VESPERAL.ERR"))
                                                   : std::string();
  }

  tools::TemporaryDirectory directory;
  tools::SampleLord sample;
};

TEST_F(HostFiles, AVisitEndingOnTheTitleWritesBackRecordAndMinutesOnly) {
  std::string long_line(100, 'L');
  tools::WriteFileBytes(At("INFO.1"), Lines({"5", "2", "3", "4", "30", "Sysop Tester", long_line,
                                             "8", "1", "38400", "0", "LOCAL", "after twelve"}));
  std::string players_before = ReadFileBytes(At("PLAYER.DAT"));
  std::string daily_before = ReadFileBytes(At("VESPERAL/VESPERAL.DAT"));
  ino_t player_inode = InodeOf(At("PLAYER.DAT"));
  ino_t daily_inode = InodeOf(At("VESPERAL/VESPERAL.DAT"));
  {
    DoorRun door(directory.Path(), {"/N1"});
    ASSERT_TRUE(door.WaitFor("o Kill Monsters Instead..."));
    door.Type("g");
    ASSERT_TRUE(door.WaitFor("Press any key to continue..."));
    door.Type(" ");
    EXPECT_EQ(door.ExitCode(), 0);
  }
  EXPECT_EQ(ReadFileBytes(At("PLAYER.DAT")), players_before);
  EXPECT_NE(InodeOf(At("PLAYER.DAT")), player_inode);  // rewritten, with the same contents
  std::string info = ReadFileBytes(At("INFO.1"));
  std::string expected_head = Lines({"5", "2", "3", "4"});
  EXPECT_EQ(info.substr(0, expected_head.size()), expected_head);
  std::string rest = Lines(
      {"Sysop Tester", std::string(80, 'L'), "8", "1", "38400", "0", "LOCAL", "after twelve"});
  EXPECT_TRUE(info == expected_head + "30\r\n" + rest || info == expected_head + "29\r\n" + rest)
      << info;
  EXPECT_EQ(ReadFileBytes(At("VESPERAL/VESPERAL.DAT")), daily_before);
  EXPECT_EQ(InodeOf(At("VESPERAL/VESPERAL.DAT")), daily_inode);
  EXPECT_EQ(ErrorLog(), "");
  for (const char* temporary : {"Player.TMP", "INF.TMP", "VESPERAL/VESPERAL.TMP"})
    EXPECT_FALSE(fs::exists(At(temporary))) << temporary;
}

TEST_F(HostFiles, EveryStartUpFailureEndsWithItsCode) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    const char* remove;
    std::vector<std::string> node_config;  // empty: the sample's
    std::string info_line_9;
    int exit_code;
    const char* logged;  // the error text of the log entry, or "" for no entry
  } cases[] = {
      {"missing configuration",
       {"/N1"},
       "NODE1.DAT",
       {},
       "1",
       103,
       "I/O ERROR      :File not open"},
      {"bad STATUS", {"/N1"}, nullptr, {"STATUS YES"}, "1", 0, ""},
      {"missing node information", {"/N1"}, "INFO.1", {}, "1", 2, "DOS ERROR      :File not found"},
      {"bad number on line 9",
       {"/N1"},
       nullptr,
       {},
       "COM1",
       106,
       "I/O ERROR      :Bad numeric format"},
  };
  for (const Case& c : cases) {
    tools::MakeSampleLord(directory.Path(), sample);
    fs::remove(At("VESPERAL/VESPERAL.ERR"));
    if (!c.node_config.empty()) tools::WriteFileBytes(At("NODE1.DAT"), Lines(c.node_config));
    tools::WriteFileBytes(At("INFO.1"), Lines({"5", "2", "3", "4", "30", "Sysop", "7", "8",
                                               c.info_line_9, "38400", "0", "LOCAL"}));
    if (c.remove != nullptr) fs::remove(At(c.remove));
    std::string players_before = ReadFileBytes(At("PLAYER.DAT"));
    ino_t player_inode = InodeOf(At("PLAYER.DAT"));
    DoorRun door(directory.Path(), c.arguments);
    EXPECT_EQ(door.ExitCode(), c.exit_code) << c.what;
    std::string log = ErrorLog();
    if (*c.logged == '\0') {
      EXPECT_EQ(log, "") << c.what;
    } else {
      EXPECT_NE(log.find(std::string("Exitcode = ") + std::to_string(c.exit_code) + "\r\n" +
                         c.logged + "\r\n"),
                std::string::npos)
          << c.what << ":\n"
          << log;
    }
    EXPECT_EQ(ReadFileBytes(At("PLAYER.DAT")), players_before) << c.what;
    EXPECT_EQ(InodeOf(At("PLAYER.DAT")), player_inode) << c.what;  // nothing written back
  }
}

TEST_F(HostFiles, NodeZeroReadsItsOwnFilesAndThenMissesInfoOne) {
  fs::rename(At("NODE1.DAT"), At("NODE0.DAT"));
  fs::rename(At("INFO.1"), At("INFO.0"));
  DoorRun door(directory.Path(), {"/N0"});
  EXPECT_EQ(door.ExitCode(), 103);
  EXPECT_NE(ErrorLog().find("Exitcode = 103\r\n"), std::string::npos);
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
  // The exit report's line is all the caller's screen holds.
  std::string caller_screen = session.CallerScreen();
  std::size_t report = caller_screen.find("Normal Termination");
  ASSERT_NE(report, std::string::npos) << caller_screen;
  caller_screen.erase(report, std::string_view("Normal Termination").size());
  EXPECT_EQ(caller_screen.find_first_not_of(" \n"), std::string::npos) << session.CallerScreen();
  EXPECT_EQ(ReadFileBytes(session.Dir() / "PLAYER.DAT"), players_before);
  EXPECT_EQ(InodeOf(session.Dir() / "PLAYER.DAT"), player_inode);
  EXPECT_EQ(ReadFileBytes(session.Dir() / "INFO.1"), info_before);
  EXPECT_EQ(InodeOf(session.Dir() / "INFO.1"), info_inode);
  EXPECT_FALSE(fs::exists(session.Dir() / "VESPERAL" / "VESPERAL.ERR"));
}

}  // namespace
