#pragma once
// The real door in a fresh sample LORD directory, for the benchmarks: a caller on a socket pair
// (COM1, fd:3) or connecting to the door's TCP port (telnet, answering no negotiation) who
// answers the start-up probe, and the sysop's terminal on a pseudo-terminal of 80x25, or none
// (VESPERAL_LOCAL=none).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "door_process.h"
#include "sample_lord.h"

namespace bench {

struct BenchDoorOptions {
  std::string CommType = "FOSSIL";
  bool SysopTerminal = false;
  bool Telnet = false;  // the caller connects to tcp:127.0.0.1:PORT instead of a socket pair
};

// Connects to 127.0.0.1:port, trying for up to 10 s; -1 when nobody listened.
inline int ConnectTcp(int port) {
  for (int tries = 0; tries < 1000; ++tries) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return fd;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

class BenchDoor {
 public:
  static constexpr int TerminalRows = 25;
  static constexpr int TerminalColumns = 80;

  explicit BenchDoor(const BenchDoorOptions& options = {}) {
    char root[] = "/tmp/vesperal-bench-XXXXXX";
    directory_ = mkdtemp(root);
    tools::SampleLord lord;
    lord.ComPort = 1;
    lord.CommType = options.CommType;
    tools::MakeSampleLord(directory_, lord);
    int pair[2] = {-1, -1};
    tools::DoorLaunch launch;
    launch.Binary = tools::DefaultDoorBinary();
    launch.Directory = directory_;
    launch.Arguments = {"/N1"};
    int port = 0;
    if (options.Telnet) {
      port = tools::FreeLoopbackPort();
      launch.Environment = {{"VESPERAL_COM1", "tcp:127.0.0.1:" + std::to_string(port)}};
    } else {
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
      caller_ = pair[0];
      launch.Environment = {{"VESPERAL_COM1", "fd:3"}};
      launch.CallerFd = pair[1];
    }
    int terminal = -1;
    if (options.SysopTerminal) {
      openpty(&local_, &terminal, nullptr, nullptr, nullptr);
      winsize size{};
      size.ws_row = TerminalRows;
      size.ws_col = TerminalColumns;
      ioctl(local_, TIOCSWINSZ, &size);
      launch.Stdin = launch.Stdout = launch.ControllingTerminal = terminal;
      launch.Environment.emplace_back("TERM", "xterm");
    } else {
      launch.Environment.emplace_back("VESPERAL_LOCAL", "none");
    }
    started_ = std::chrono::steady_clock::now();
    pid_ = tools::StartDoor(launch);
    if (pair[1] >= 0) close(pair[1]);
    if (terminal >= 0) close(terminal);
    if (options.Telnet) caller_ = ConnectTcp(port);
    ok_ = pid_ > 0 && caller_ >= 0 && ReadUntil("\x1b[!");
    probed_ = std::chrono::steady_clock::now();
    if (ok_) Send("NO-RIP-ANSI-OK");
  }
  ~BenchDoor() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(caller_);
    if (local_ >= 0) close(local_);
    std::error_code error;
    std::filesystem::remove_all(directory_, error);
  }
  BenchDoor(const BenchDoor&) = delete;
  BenchDoor& operator=(const BenchDoor&) = delete;

  bool Ok() const { return ok_; }
  pid_t Pid() const { return pid_; }

  void Send(std::string_view keys) {
    if (write(caller_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) ok_ = false;
  }

  // Reads until the caller has received the text since the last call (false after 10 s or at
  // the end of the connection).
  bool ReadUntil(std::string_view text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received_.find(text) == std::string::npos) {
      if (caller_ended_ || std::chrono::steady_clock::now() > deadline) return false;
      ReadSome(100);
    }
    received_.erase(0, received_.find(text) + text.size());
    return true;
  }

  // Waits up to timeout_ms for bytes from the door on either side; false when none came.
  bool ReadSome(int timeout_ms) {
    pollfd ready[2] = {{caller_, POLLIN, 0}, {local_, POLLIN, 0}};
    if (poll(ready, local_ >= 0 ? 2 : 1, timeout_ms) <= 0) return false;
    char buffer[65536];
    for (const pollfd& side : ready) {
      if (side.fd < 0 || side.revents == 0) continue;
      ssize_t count = read(side.fd, buffer, sizeof buffer);
      if (count <= 0 && side.fd == caller_) caller_ended_ = true;
      if (count <= 0) continue;
      (side.fd == caller_ ? received_ : local_received_)
          .append(buffer, static_cast<std::size_t>(count));
    }
    return true;
  }

  bool HasReceived() const { return !received_.empty(); }

  // Reads until the door has been quiet for quiet_ms and forgets what the caller received.
  void Discard(int quiet_ms) {
    while (ReadSome(quiet_ms)) {
    }
    received_.clear();
  }

  // When the door was started, and when its terminal probe arrived.
  std::chrono::steady_clock::time_point Started() const { return started_; }
  std::chrono::steady_clock::time_point Probed() const { return probed_; }

  // How often the door has gone to sleep so far (its voluntary context switches).
  double Sleeps() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string word;
    while (status >> word)
      if (word == "voluntary_ctxt_switches:") {
        double count = 0;
        status >> count;
        return count;
      }
    return 0;
  }

  // What the sysop's terminal received since the last call, once the door has been quiet for
  // quiet_ms.
  std::string TakeLocal(int quiet_ms) {
    while (ReadSome(quiet_ms)) {
    }
    return std::exchange(local_received_, {});
  }

  // Processor time the door has used so far, in nanoseconds (user and system).
  double CpuNs() const {
    std::ifstream schedstat("/proc/" + std::to_string(pid_) + "/schedstat");
    double ns = 0;
    schedstat >> ns;
    return ns;
  }

 private:
  std::filesystem::path directory_;
  pid_t pid_ = -1;
  int caller_ = -1;
  int local_ = -1;
  bool ok_ = false;
  bool caller_ended_ = false;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point probed_{};
  std::string received_;
  std::string local_received_;
};

}  // namespace bench
