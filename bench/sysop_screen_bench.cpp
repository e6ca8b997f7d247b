// Bytes the sysop's terminal receives for a full screen, beside a reference taken from the same
// run: the screen's text (each row's characters as UTF-8 up to its last non-blank, and a line
// end). The real door runs with its local side on a pseudo-terminal of 80x25 and a caller on a
// socket pair; a terminal emulator reads what the sysop's terminal got. Two cases: the whole
// screen drawn again after a resize of the terminal, and the change from the title to the menu.

#include <benchmark/benchmark.h>
#include <signal.h>

#include <string>

#include "bench_door.h"
#include "emulated_terminal.h"

namespace {

constexpr int Rows = bench::BenchDoor::TerminalRows;
constexpr int Columns = bench::BenchDoor::TerminalColumns;
constexpr int QuietMs = 150;

// UTF-8 bytes of a code point.
std::size_t Utf8Length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

class SysopTerminal {
 public:
  // Feeds the bytes and returns how many there were.
  std::size_t Feed(const std::string& bytes) {
    terminal_.Feed(bytes);
    return bytes.size();
  }

  std::size_t TextBytes() const {
    std::size_t total = 0;
    for (int row = 0; row < Rows; ++row) {
      std::size_t row_bytes = 0, up_to_last_character = 0;
      for (int column = 0; column < Columns; ++column) {
        VTermScreenCell cell = terminal_.Cell(row, column);
        char32_t c = cell.chars[0] != 0 ? cell.chars[0] : U' ';
        row_bytes += Utf8Length(c);
        if (c != U' ') up_to_last_character = row_bytes;
      }
      total += up_to_last_character + 1;
    }
    return total;
  }

 private:
  tools::EmulatedTerminal terminal_{Rows, Columns};
};

// The door at its church menu, its local side on a terminal read by an emulator.
class DoorAtTheMenu {
 public:
  DoorAtTheMenu() : door_({.SysopTerminal = true}) {
    ok_ = door_.Ok() && door_.ReadUntil("Instead...");
    if (ok_) TakeLocal();  // the title
    door_.Send("f");
    ok_ = ok_ && door_.ReadUntil("et The Hell Out Of Here!!");
    if (ok_) menu_bytes_ = TakeLocal();
  }

  bool Ok() const { return ok_; }
  pid_t Pid() const { return door_.Pid(); }
  const SysopTerminal& Terminal() const { return terminal_; }
  // What the sysop's terminal got for the change from the title to the menu.
  std::size_t MenuBytes() const { return menu_bytes_; }
  // What it got since the last call, once the door has been quiet a while.
  std::size_t TakeLocal() { return terminal_.Feed(door_.TakeLocal(QuietMs)); }

 private:
  bench::BenchDoor door_;
  SysopTerminal terminal_;
  bool ok_ = false;
  std::size_t menu_bytes_ = 0;
};

// Per screen: the bytes sent, the screen's text and their ratio.
void Report(benchmark::State& state, double bytes, double text_bytes) {
  double screens = static_cast<double>(state.iterations());
  state.counters["bytes"] = bytes / screens;
  state.counters["text_bytes"] = text_bytes / screens;
  state.counters["ratio"] = bytes / text_bytes;
}

void BM_SysopFullScreenAfterAResize(benchmark::State& state) {
  DoorAtTheMenu door;
  if (!door.Ok()) {
    state.SkipWithError("the door did not reach its menu");
    return;
  }
  double bytes = 0, text_bytes = 0;
  for (auto _ : state) {
    kill(door.Pid(), SIGWINCH);
    bytes += static_cast<double>(door.TakeLocal());
    text_bytes += static_cast<double>(door.Terminal().TextBytes());
  }
  Report(state, bytes, text_bytes);
}
BENCHMARK(BM_SysopFullScreenAfterAResize)->Iterations(5);

void BM_SysopScreenFromTitleToMenu(benchmark::State& state) {
  double bytes = 0, text_bytes = 0;
  for (auto _ : state) {
    DoorAtTheMenu door;
    if (!door.Ok()) {
      state.SkipWithError("the door did not reach its menu");
      return;
    }
    bytes += static_cast<double>(door.MenuBytes());
    text_bytes += static_cast<double>(door.Terminal().TextBytes());
  }
  Report(state, bytes, text_bytes);
}
BENCHMARK(BM_SysopScreenFromTitleToMenu)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
