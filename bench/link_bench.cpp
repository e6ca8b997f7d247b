// The real door waiting at the church menu with a caller on a socket pair: the processor time
// it uses per second of waiting, and the time from a caller's key to the first byte of the
// answer (a key outside the menu redraws the menu). Each runs on both ways to the line, the
// FOSSIL (internal:0, the reference) and the door's own UART driver (internal:1).

#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "door_process.h"
#include "sample_lord.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view MenuEnd = "et The Hell Out Of Here!!";

class WaitingDoor {
 public:
  explicit WaitingDoor(bool internal_path) {
    char root[] = "/tmp/vesperal-bench-XXXXXX";
    directory_ = mkdtemp(root);
    tools::SampleLord lord;
    lord.ComPort = 1;
    lord.CommType = internal_path ? "INTERNAL" : "FOSSIL";
    tools::MakeSampleLord(directory_, lord);
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    caller_ = pair[0];
    tools::DoorLaunch launch;
    launch.Binary = tools::DefaultDoorBinary();
    launch.Directory = directory_;
    launch.Arguments = {"/N1"};
    launch.Environment = {{"VESPERAL_COM1", "fd:3"}, {"VESPERAL_LOCAL", "none"}};
    launch.CallerFd = pair[1];
    pid_ = tools::StartDoor(launch);
    close(pair[1]);
    ok_ = pid_ > 0 && ReadUntil("\x1b[!");
    if (ok_) Send("NO-RIP-ANSI-OK");
    ok_ = ok_ && ReadUntil("Instead...");
    if (ok_) Send("f");
    ok_ = ok_ && ReadUntil(MenuEnd);
  }
  ~WaitingDoor() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(caller_);
    std::error_code error;
    fs::remove_all(directory_, error);
  }

  bool Ok() const { return ok_; }

  void Send(std::string_view keys) {
    if (write(caller_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) ok_ = false;
  }

  // Reads until the text has arrived since the last call (false after 10 s or at the end).
  bool ReadUntil(std::string_view text) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (received_.find(text) == std::string::npos) {
      if (Clock::now() > deadline || !ReadSome(100)) return false;
    }
    received_.erase(0, received_.find(text) + text.size());
    return true;
  }

  // Waits for the next bytes from the door; false when none came in time.
  bool ReadSome(int timeout_ms) {
    pollfd ready{caller_, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return timeout_ms < 10000;
    char buffer[65536];
    ssize_t count = read(caller_, buffer, sizeof buffer);
    if (count <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(count));
    return true;
  }

  bool HasReceived() const { return !received_.empty(); }

  // Processor time the door has used so far, in nanoseconds (user and system).
  double CpuNs() const {
    std::ifstream schedstat("/proc/" + std::to_string(pid_) + "/schedstat");
    double ns = 0;
    schedstat >> ns;
    return ns;
  }

 private:
  fs::path directory_;
  pid_t pid_ = -1;
  int caller_ = -1;
  bool ok_ = false;
  std::string received_;
};

void BM_ProcessorTimeWhileWaitingAtTheMenu(benchmark::State& state) {
  WaitingDoor door(state.range(0) != 0);
  if (!door.Ok()) {
    state.SkipWithError("the door did not reach its menu");
    return;
  }
  double cpu_ns = 0, wall_ns = 0;
  for (auto _ : state) {
    double before = door.CpuNs();
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::chrono::duration<double> wall = Clock::now() - start;
    cpu_ns += door.CpuNs() - before;
    wall_ns += wall.count() * 1e9;
    state.SetIterationTime(wall.count());
  }
  state.counters["cpu_ms_per_s"] = cpu_ns / 1e6 / (wall_ns / 1e9);
}
BENCHMARK(BM_ProcessorTimeWhileWaitingAtTheMenu)
    ->ArgName("internal")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(6);

void BM_KeyToFirstByteOfTheAnswer(benchmark::State& state) {
  WaitingDoor door(state.range(0) != 0);
  if (!door.Ok()) {
    state.SkipWithError("the door did not reach its menu");
    return;
  }
  for (auto _ : state) {
    // Let the door settle into its idle wait, as a caller's pause before a key would.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    auto start = Clock::now();
    door.Send("x");
    while (!door.HasReceived())
      if (!door.ReadSome(10000)) break;
    std::chrono::duration<double> latency = Clock::now() - start;
    state.SetIterationTime(latency.count());
    if (!door.ReadUntil(MenuEnd)) {
      state.SkipWithError("the menu was not drawn again");
      return;
    }
  }
}
BENCHMARK(BM_KeyToFirstByteOfTheAnswer)
    ->ArgName("internal")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
