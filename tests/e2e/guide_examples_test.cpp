// The sysop's guide's examples, run as written: socat handing telnet callers to the door, and
// the systemd socket unit's service command line with the connection inherited as systemd
// passes it (systemd-socket-activate does the accepting). A caller plays a visit through each.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "door_process.h"
#include "harness.h"
#include "sample_lord.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path Examples = fs::path(VESPERAL_SOURCE_DIR) / "doc/examples";

// A telnet caller on a plain socket: what it received, with telnet commands and escape
// sequences taken out, is searched for texts.
class RawCaller {
 public:
  explicit RawCaller(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawCaller() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connected() const { return fd_ >= 0; }
  void Send(std::string_view keys) { (void)!write(fd_, keys.data(), keys.size()); }

  // Reads until the text has come, or the connection ended, or ten seconds passed.
  bool WaitText(std::string_view wanted) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (text_.find(wanted) == std::string::npos) {
      if (ended_ || std::chrono::steady_clock::now() > deadline) return false;
      pollfd descriptor{fd_, POLLIN, 0};
      if (poll(&descriptor, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) {
        ended_ = true;
        continue;
      }
      Take(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    return true;
  }
  const std::string& Text() const { return text_; }
  bool Ended() const { return ended_; }

 private:
  void Take(std::string_view bytes) {
    for (char c : bytes) {
      auto byte = static_cast<unsigned char>(c);
      if (skip_ > 0) {
        --skip_;
      } else if (byte == 0xFF) {
        skip_ = 2;  // IAC and a command with its option
      } else if (byte == 0x1B) {
        in_escape_ = true;
        escape_.clear();
      } else if (in_escape_) {
        escape_ += c;
        if (escape_ == "[!") Send("NO-RIP-ANSI-OK");  // the terminal probe, answered at once
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '!') in_escape_ = false;
      } else {
        text_ += c;
      }
    }
  }

  int fd_ = -1;
  bool ended_ = false;
  int skip_ = 0;
  bool in_escape_ = false;
  std::string escape_;
  std::string text_;
};

// Enters the church and leaves it again, as far as the door's goodbye (or the end of the
// connection, on the path whose driver lets go of the line before the goodbye).
void PlayAVisit(int port) {
  RawCaller caller(port);
  ASSERT_TRUE(caller.Connected());
  ASSERT_TRUE(caller.WaitText("Kell's Church")) << caller.Text();
  caller.Send("f");
  ASSERT_TRUE(caller.WaitText("Inside")) << caller.Text();
  caller.Send("g");
  ASSERT_TRUE(caller.WaitText("Press any key")) << caller.Text();
  caller.Send(" ");
  if (e2e::ClosingLineReachesCaller()) {
    EXPECT_TRUE(caller.WaitText("Normal Termination")) << caller.Text();
  } else {
    EXPECT_FALSE(caller.WaitText("Normal Termination")) << caller.Text();
    EXPECT_TRUE(caller.Ended()) << "the door hung up";
  }
}

// A launcher (socat, systemd-socket-activate) in the sample LORD directory; ended with its
// process group at the end.
class Launcher {
 public:
  Launcher(const fs::path& directory, std::vector<std::string> command,
           std::vector<std::pair<std::string, std::string>> environment) {
    tools::DoorLaunch launch;
    launch.Binary = command.front();
    launch.Arguments.assign(command.begin() + 1, command.end());
    launch.Directory = directory;
    launch.Environment = std::move(environment);
    pid_ = tools::StartDoor(launch);
  }
  ~Launcher() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

 private:
  pid_t pid_ = -1;
};

bool WaitListening(int port) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (e2e::Listening(port)) return true;
    usleep(10000);
  }
  return false;
}

// The program's path on the PATH; empty when there is none.
std::string ProgramPath(const std::string& name) {
  std::string path = e2e::RunCommand("command -v " + name).Output;
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

// The value of each "Key=value" line of a unit file.
std::string UnitValue(const fs::path& unit, std::string_view key) {
  std::ifstream in(unit);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(std::string(key) + "=")) return line.substr(key.size() + 1);
  return "";
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST(GuideExamples, SocatHandsEachTelnetCallerToTheDoor) {
  if (ProgramPath("socat").empty()) GTEST_SKIP() << "socat is not installed";
  e2e::TemporaryDirectory root;
  fs::path lord = root.Path() / "lord";
  tools::MakeSampleLord(lord, e2e::CallerLord());
  int port = e2e::TcpPort();
  Launcher socat(root.Path(),
                 {"/bin/sh", (Examples / "socat-node.sh").string(), "1", std::to_string(port)},
                 {{"LORD_DIR", lord.string()},
                  {"VESPERAL", VESPERAL_BINARY},
                  {"LISTEN_ADDRESS", "127.0.0.1"}});
  ASSERT_TRUE(WaitListening(port));
  PlayAVisit(port);
  // The next caller gets the node once the first has left.
  PlayAVisit(port);
}

TEST(GuideExamples, TheSystemdServiceRunsTheVisitOnTheInheritedConnection) {
  std::string activate = ProgramPath("systemd-socket-activate");
  if (activate.empty()) GTEST_SKIP() << "no systemd-socket-activate";
  fs::path service = Examples / "vesperal-node1@.service";
  fs::path socket_unit = Examples / "vesperal-node1.socket";
  ASSERT_EQ(UnitValue(socket_unit, "Accept"), "yes");
  e2e::TemporaryDirectory root;
  fs::path lord = root.Path() / "lord";
  tools::MakeSampleLord(lord, e2e::CallerLord());
  int port = e2e::TcpPort();

  // The service's own command line and settings; only the program's path and the directory
  // are this build's.
  std::vector<std::string> command = {activate, "--accept", "-l",
                                      "127.0.0.1:" + std::to_string(port)};
  for (const std::string& setting : Words(UnitValue(service, "Environment")))
    command.insert(command.end(), {"-E", setting});
  std::vector<std::string> exec_start = Words(UnitValue(service, "ExecStart"));
  ASSERT_EQ(exec_start.front(), "/usr/bin/vesperal");
  exec_start.front() = VESPERAL_BINARY;
  command.insert(command.end(), exec_start.begin(), exec_start.end());
  ASSERT_EQ(UnitValue(service, "WorkingDirectory"), "/srv/lord");
  Launcher activator(lord, command, {});
  ASSERT_TRUE(WaitListening(port));
  PlayAVisit(port);
}

}  // namespace
