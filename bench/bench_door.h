#pragma once
// The real door in a fresh sample LORD directory, for the benchmarks: a caller on a socket pair
// (COM1, fd:3) who answers the start-up probe, and the sysop's terminal on a pseudo-terminal of
// 80x25, or none (VESPERAL_LOCAL=none).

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
#include <utility>

#include "door_process.h"
#include "sample_lord.h"

namespace bench {

struct BenchDoorOptions {
  std::string CommType = "FOSSIL";
  bool SysopTerminal = false;
};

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
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    caller_ = pair[0];
    tools::DoorLaunch launch;
    launch.Binary = tools::DefaultDoorBinary();
    launch.Directory = directory_;
    launch.Arguments = {"/N1"};
    launch.Environment = {{"VESPERAL_COM1", "fd:3"}};
    launch.CallerFd = pair[1];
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
    pid_ = tools::StartDoor(launch);
    close(pair[1]);
    if (terminal >= 0) close(terminal);
    ok_ = pid_ > 0 && ReadUntil("\x1b[!");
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
  std::string received_;
  std::string local_received_;
};

}  // namespace bench
