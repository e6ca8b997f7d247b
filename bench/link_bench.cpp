// The real door waiting at the church menu with a caller on a socket pair: the processor time
// it uses per second of waiting, and the time from a caller's key to the first byte of the
// answer (a key outside the menu redraws the menu). Each runs on both ways to the line, the
// FOSSIL (internal:0, the reference) and the door's own UART driver (internal:1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench_door.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view MenuEnd = "et The Hell Out Of Here!!";

// Takes the door from its title to the church menu; false when it did not get there.
bool ReachMenu(bench::BenchDoor& door) {
  if (!door.Ok() || !door.ReadUntil("Instead...")) return false;
  door.Send("f");
  return door.ReadUntil(MenuEnd);
}

bench::BenchDoorOptions LinePath(const benchmark::State& state) {
  return {.CommType = state.range(0) != 0 ? "INTERNAL" : "FOSSIL"};
}

void BM_ProcessorTimeWhileWaitingAtTheMenu(benchmark::State& state) {
  bench::BenchDoor door(LinePath(state));
  if (!ReachMenu(door)) {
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
  bench::BenchDoor door(LinePath(state));
  if (!ReachMenu(door)) {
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
