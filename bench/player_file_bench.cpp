// Cost of one replacement of a PLAYER.DAT record (the whole file copied, synced and renamed)
// and of reading the last record, by the number of players.

#include <benchmark/benchmark.h>

#include "church/player_file.h"
#include "sample_lord.h"

namespace {

void WritePlayerFile(int players) {
  std::vector<church::PlayerRecord> records;
  for (int i = 0; i < players; ++i)
    records.push_back(tools::MakePlayerRecord({"Player " + std::to_string(i)}, i));
  tools::WritePlayers("PLAYER.DAT", records);
}

void BM_ReplacePlayerRecord(benchmark::State& state) {
  tools::TemporaryDirectory directory;
  int players = static_cast<int>(state.range(0));
  WritePlayerFile(players);
  church::PlayerRecord record = church::ReadPlayerRecord(0);
  for (auto _ : state) {
    ++record.Gold;
    church::ReplacePlayerRecord(record, static_cast<std::uint16_t>(players / 2 + 1));
  }
}
BENCHMARK(BM_ReplacePlayerRecord)->Arg(10)->Arg(200)->Arg(1000);

void BM_ReadLastPlayerRecord(benchmark::State& state) {
  tools::TemporaryDirectory directory;
  int players = static_cast<int>(state.range(0));
  WritePlayerFile(players);
  for (auto _ : state)
    benchmark::DoNotOptimize(church::ReadPlayerRecord(static_cast<std::int16_t>(players - 1)));
}
BENCHMARK(BM_ReadLastPlayerRecord)->Arg(10)->Arg(200)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
