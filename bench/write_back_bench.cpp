// The end-of-visit write-back (the player's record into PLAYER.DAT, the minutes into
// INFO.<node>, the day's flags into VESPERAL.DAT) by the number of players, beside a reference
// measured in the same run: the least a safe replacement of the same three files costs, each
// copied, synced, renamed over the old one and its directory synced. Counters: the reference's
// time, the ratio of the two, and the read and write calls of one write-back.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "church/daily_file.h"
#include "door/door_state.h"
#include "sample_lord.h"

namespace {

using Clock = std::chrono::steady_clock;

// Read and write calls of this process so far (read, write and their relatives).
std::uint64_t ReadWriteCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0, calls = 0;
  while (io >> key >> value)
    if (key == "syscr:" || key == "syscw:") calls += value;
  return calls;
}

void SyncDirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
  int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(descriptor);
  ::close(descriptor);
}

// The reference: the file copied in large blocks, synced, renamed over itself, directory synced.
void CopySyncRename(const std::string& path) {
  std::string temporary = path + ".ref";
  int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  static char buffer[256 * 1024];
  for (ssize_t got; (got = ::read(in, buffer, sizeof buffer)) > 0;) {
    if (::write(out, buffer, static_cast<std::size_t>(got)) != got) std::abort();
  }
  ::fsync(out);
  ::close(out);
  ::close(in);
  std::rename(temporary.c_str(), path.c_str());
  SyncDirectoryOf(path);
}

void BM_EndOfVisitWriteBack(benchmark::State& state) {
  tools::TemporaryDirectory directory;
  tools::SampleLord lord;
  int players = static_cast<int>(state.range(0));
  lord.Players.clear();
  for (int i = 0; i < players; ++i) lord.Players.push_back({"Player " + std::to_string(i)});
  lord.PlayerIndex = players / 2;
  tools::MakeSampleLord(directory.Path(), lord);
  door::Door = {};
  door::Door.NodeNumber = 1;
  church::VisitState visit;
  church::LoadCurrentPlayer(visit);
  visit.EnteredChurch = 1;
  church::LoadDailyFlags(visit);

  std::chrono::duration<double> write_back{}, reference{};
  std::uint64_t calls = 0;
  for (auto _ : state) {
    ++visit.Player.Gold;
    std::uint64_t calls_before = ReadWriteCalls();
    Clock::time_point start = Clock::now();
    church::SaveVisit(visit);
    Clock::time_point saved = Clock::now();
    calls += ReadWriteCalls() - calls_before - 1;  // less the first counter's own read
    for (const char* file : {"PLAYER.DAT", "INFO.1", "VESPERAL/VESPERAL.DAT"}) CopySyncRename(file);
    Clock::time_point copied = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(saved - start).count());
    write_back += saved - start;
    reference += copied - saved;
  }
  double iterations = static_cast<double>(state.iterations());
  state.counters["reference_us"] = reference.count() / iterations * 1e6;
  state.counters["ratio"] = write_back.count() / reference.count();
  state.counters["read_write_calls"] = static_cast<double>(calls) / iterations;
}
BENCHMARK(BM_EndOfVisitWriteBack)
    ->Arg(200)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
