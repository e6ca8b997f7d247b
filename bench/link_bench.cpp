// The real door on its line, each figure beside a reference measured in the same run:
// - a door waiting at the church menu, headless and with the sysop's terminal attached: the
//   share of one core it uses over the same seconds, and how often it wakes;
// - 255 doors waiting at once: the cores they use together;
// - a caller's key to the first byte of the answer (a key outside the menu redraws it), over a
//   socket pair and over telnet, beside an echo's round trip on the same kind of connection;
// - start-up to the title's first byte with a terminal that answers the probe at once, less
//   the start-up's fixed waits, beside fork and exec of /bin/true.
// The waits and the key run on both ways to the line: the FOSSIL (internal:0) and the door's own
// UART driver (internal:1).

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_door.h"

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr std::string_view MenuEnd = "et The Hell Out Of Here!!";
constexpr int SettleMs = 30;
// Rounds of a key to each door and a round trip to the echo: the machine's load moves the
// figures far more than the door does, so the medians need many.
constexpr int KeyRounds = 300;

// The start-up's fixed waits with a terminal that answers the probe at once: the pause after
// the probe, then one 2 ms pause for each of the 14 bytes of the answer.
constexpr int ProbePauseMs = 222;
constexpr int AnswerPauses = 14;
constexpr int AnswerPauseMs = 2;

// Takes the door from its title to the church menu; false when it did not get there.
bool ReachMenu(bench::BenchDoor& door) {
  if (!door.Ok() || !door.ReadUntil("Instead...")) return false;
  door.Send("f");
  return door.ReadUntil(MenuEnd);
}

std::string CommType(const benchmark::State& state) {
  return state.range(1) != 0 ? "INTERNAL" : "FOSSIL";
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_WaitingDoor(benchmark::State& state) {
  bench::BenchDoor door({.CommType = CommType(state), .SysopTerminal = state.range(0) != 0});
  if (!ReachMenu(door)) {
    state.SkipWithError("the door did not reach its menu");
    return;
  }
  door.TakeLocal(200);
  double cpu_ns = 0, wall_s = 0, sleeps = 0;
  for (auto _ : state) {
    double cpu_before = door.CpuNs();
    double sleeps_before = door.Sleeps();
    auto start = Clock::now();
    // The sysop's terminal is read as a terminal would, so the door never waits for it.
    while (Clock::now() - start < std::chrono::seconds(2)) door.ReadSome(100);
    Seconds wall = Clock::now() - start;
    cpu_ns += door.CpuNs() - cpu_before;
    sleeps += door.Sleeps() - sleeps_before;
    wall_s += wall.count();
    state.SetIterationTime(wall.count());
  }
  // Reference: one core over the same seconds.
  state.counters["core_percent"] = cpu_ns / 1e9 / wall_s * 100;
  state.counters["wakeups_per_s"] = sleeps / wall_s;
}
BENCHMARK(BM_WaitingDoor)
    ->ArgNames({"terminal", "internal"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

void BM_WaitingDoors(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<std::unique_ptr<bench::BenchDoor>> doors;
  for (std::size_t i = 0; i < count; ++i) doors.push_back(std::make_unique<bench::BenchDoor>());
  for (auto& door : doors)
    if (!ReachMenu(*door)) {
      state.SkipWithError("a door did not reach its menu");
      return;
    }
  double cpu_ns = 0, wall_s = 0, sleeps = 0;
  for (auto _ : state) {
    std::vector<double> cpu_before, sleeps_before;
    for (auto& door : doors) {
      cpu_before.push_back(door->CpuNs());
      sleeps_before.push_back(door->Sleeps());
    }
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    Seconds wall = Clock::now() - start;
    for (std::size_t i = 0; i < count; ++i) {
      cpu_ns += doors[i]->CpuNs() - cpu_before[i];
      sleeps += doors[i]->Sleeps() - sleeps_before[i];
    }
    wall_s += wall.count();
    state.SetIterationTime(wall.count());
  }
  // Reference: one core over the same seconds.
  state.counters["cores"] = cpu_ns / 1e9 / wall_s;
  state.counters["wakeups_per_s_each"] = sleeps / wall_s / static_cast<double>(count);
}
BENCHMARK(BM_WaitingDoors)->Arg(255)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// A child process that sends back every byte it reads on fd, until the other end closes.
pid_t StartEcho(int fd, int other_end) {
  pid_t pid = fork();
  if (pid == 0) {
    close(other_end);
    char buffer[4096];
    for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) > 0;)
      if (write(fd, buffer, static_cast<std::size_t>(count)) != count) break;
    _exit(0);
  }
  return pid;
}

// An echo process on the same kind of connection as the door's, for round trips of one byte
// taken turn about with the door's keys, so that both see the same load.
class Echo {
 public:
  explicit Echo(bool tcp) {
    int far = -1;
    if (tcp) {
      int keep = -1;
      int port = tools::FreeLoopbackPort(&keep);
      near_ = bench::ConnectTcp(port);
      far = accept(keep, nullptr, nullptr);
      int on = 1;
      setsockopt(far, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      close(keep);
    } else {
      int pair[2];
      socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
      near_ = pair[0];
      far = pair[1];
    }
    pid_ = StartEcho(far, near_);
    close(far);
  }
  ~Echo() {
    close(near_);
    waitpid(pid_, nullptr, 0);
  }
  Echo(const Echo&) = delete;
  Echo& operator=(const Echo&) = delete;

  // One byte there and back, in seconds; 0 when the echo is gone.
  double RoundTripS() {
    char byte = 'x';
    auto start = Clock::now();
    if (write(near_, &byte, 1) != 1 || read(near_, &byte, 1) != 1) return 0;
    return Seconds(Clock::now() - start).count();
  }

 private:
  int near_ = -1;
  pid_t pid_ = -1;
};

// A caller's key to the first byte of the door's answer, in seconds, after the door has been
// quiet for SettleMs; the rest of the answer is then read. 0 when the door did not answer.
double KeyToFirstByteS(bench::BenchDoor& door) {
  // The door settles into its wait, as after a caller's pause; what is left of the last
  // answer is read first, so that only the new answer's first byte is timed.
  door.Discard(SettleMs);
  auto start = Clock::now();
  door.Send("x");
  while (!door.HasReceived())
    if (!door.ReadSome(10000)) return 0;
  Seconds latency = Clock::now() - start;
  return door.ReadUntil(MenuEnd) ? latency.count() : 0;
}

// The door on both ways to the line and an echo on the same kind of connection, taken turn
// about so that all three see the same load: the FOSSIL path beside the echo's round trip, and
// the door's own UART driver beside the FOSSIL path.
void BM_KeyToFirstByteOfTheAnswer(benchmark::State& state) {
  const bool telnet = state.range(0) != 0;
  bench::BenchDoor fossil({.CommType = "FOSSIL", .Telnet = telnet});
  bench::BenchDoor internal({.CommType = "INTERNAL", .Telnet = telnet});
  if (!ReachMenu(fossil) || !ReachMenu(internal)) {
    state.SkipWithError("the door did not reach its menu");
    return;
  }
  Echo echo(telnet);
  std::vector<double> fossil_s, internal_s, round_trips;
  double fossil_cpu_ns = 0, internal_cpu_ns = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
    round_trips.push_back(echo.RoundTripS());
    double cpu_before = fossil.CpuNs();
    fossil_s.push_back(KeyToFirstByteS(fossil));
    fossil_cpu_ns += fossil.CpuNs() - cpu_before;
    cpu_before = internal.CpuNs();
    internal_s.push_back(KeyToFirstByteS(internal));
    internal_cpu_ns += internal.CpuNs() - cpu_before;
    if (fossil_s.back() == 0 || internal_s.back() == 0) {
      state.SkipWithError("the menu was not drawn again");
      return;
    }
    state.SetIterationTime(fossil_s.back());
  }
  const double keys = static_cast<double>(fossil_s.size());
  state.counters["echo_median_us"] = Median(round_trips) * 1e6;
  state.counters["fossil_median_us"] = Median(fossil_s) * 1e6;
  state.counters["internal_median_us"] = Median(internal_s) * 1e6;
  state.counters["fossil_vs_echo"] = Median(fossil_s) / Median(round_trips);
  state.counters["internal_vs_fossil"] = Median(internal_s) / Median(fossil_s);
  // The door's processor time for a key and its answer (user and system).
  state.counters["fossil_cpu_us"] = fossil_cpu_ns / 1e3 / keys;
  state.counters["internal_cpu_us"] = internal_cpu_ns / 1e3 / keys;
}
BENCHMARK(BM_KeyToFirstByteOfTheAnswer)
    ->ArgNames({"telnet"})
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(KeyRounds)
    ->Unit(benchmark::kMicrosecond);

// fork and exec of /bin/true until it has ended.
double TrueProcessS() {
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/true", "true", static_cast<char*>(nullptr));
    _exit(127);
  }
  waitpid(pid, nullptr, 0);
  return Seconds(Clock::now() - start).count();
}

// One pause as the door makes it: ppoll(2) with nothing to watch until the deadline.
void Pause(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
    timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                     static_cast<long>(left.count() % 1000000000)};
    ppoll(nullptr, 0, &timeout, nullptr);
  }
}

// The start-up's fixed waits as long as they take on this machine now: their nominal 250 ms
// and the wake-up after each of the 15 pauses, which no program can avoid.
double FixedWaitsS() {
  auto start = Clock::now();
  Pause(ProbePauseMs);
  for (int pause = 0; pause < AnswerPauses; ++pause) Pause(AnswerPauseMs);
  return Seconds(Clock::now() - start).count();
}

void BM_StartupToTheTitle(benchmark::State& state) {
  // The bench sleeps as the door does, with the same timer slack.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  std::vector<double> startups, references, waits;
  for (auto _ : state) {
    bench::BenchDoor door;
    if (!door.Ok() || !door.ReadUntil("\x1b[2J")) {
      state.SkipWithError("the door did not show its title");
      return;
    }
    const double total = Seconds(Clock::now() - door.Started()).count();
    waits.push_back(FixedWaitsS());
    startups.push_back(total - waits.back());
    references.push_back(TrueProcessS());
    state.SetIterationTime(startups.back());
  }
  state.counters["startup_ms"] = Median(startups) * 1e3;
  state.counters["fixed_waits_ms"] = Median(waits) * 1e3;
  state.counters["true_ms"] = Median(references) * 1e3;
  state.counters["ratio"] = Median(startups) / Median(references);
}
BENCHMARK(BM_StartupToTheTitle)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
