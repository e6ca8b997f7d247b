// Bytes the sysop's terminal receives for a full screen, beside a reference taken from the same
// run: the screen's text (each row's characters as UTF-8 up to its last non-blank, and a line
// end). The real door runs with its local side on a pseudo-terminal of 80x25 and a caller on a
// socket pair; a terminal emulator reads what the sysop's terminal got. Two cases: the whole
// screen drawn again after a resize of the terminal, and the change from the title to the menu.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "door_process.h"
#include "sample_lord.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Rows = 25;
constexpr int Columns = 80;
constexpr int QuietMs = 150;

class SysopTerminal {
 public:
  SysopTerminal() : vt_(vterm_new(Rows, Columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~SysopTerminal() { vterm_free(vt_); }
  SysopTerminal(const SysopTerminal&) = delete;
  SysopTerminal& operator=(const SysopTerminal&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  std::size_t TextBytes() const {
    std::size_t total = 0;
    for (int row = 0; row < Rows; ++row) {
      std::string text;
      for (int column = 0; column < Columns; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        AppendUtf8(text, cell.chars[0] != 0 ? cell.chars[0] : U' ');
      }
      text.erase(text.find_last_not_of(' ') + 1);
      total += text.size() + 1;
    }
    return total;
  }

 private:
  static void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  VTerm* vt_;
  VTermScreen* screen_;
};

class DoorOnTerminal {
 public:
  DoorOnTerminal() {
    char root[] = "/tmp/vesperal-bench-XXXXXX";
    directory_ = mkdtemp(root);
    tools::SampleLord lord;
    lord.ComPort = 1;
    tools::MakeSampleLord(directory_, lord);
    int slave = -1;
    openpty(&local_, &slave, nullptr, nullptr, nullptr);
    winsize size{};
    size.ws_row = Rows;
    size.ws_col = Columns;
    ioctl(local_, TIOCSWINSZ, &size);
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    caller_ = pair[0];
    tools::DoorLaunch launch;
    launch.Binary = tools::DefaultDoorBinary();
    launch.Directory = directory_;
    launch.Arguments = {"/N1"};
    launch.Environment = {{"VESPERAL_COM1", "fd:3"}, {"TERM", "xterm"}};
    launch.Stdin = launch.Stdout = launch.ControllingTerminal = slave;
    launch.CallerFd = pair[1];
    pid_ = tools::StartDoor(launch);
    close(pair[1]);
    close(slave);
    ok_ = pid_ > 0 && CallerReceives("\x1b[!");

    if (ok_) SendCaller("NO-RIP-ANSI-OK");
    ok_ = ok_ && CallerReceives("Instead...");
    TakeLocal();
  }
  ~DoorOnTerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(caller_);
    close(local_);
    std::error_code error;
    fs::remove_all(directory_, error);
  }

  bool Ok() const { return ok_; }
  const SysopTerminal& Terminal() const { return terminal_; }
  pid_t Pid() const { return pid_; }

  void SendCaller(std::string_view keys) {
    if (write(caller_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) ok_ = false;
  }

  // Reads both sides until the caller has received the text (false after 10 s).
  bool CallerReceives(std::string_view text) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (caller_text_.find(text) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      ReadBoth(100);
    }
    caller_text_.erase(0, caller_text_.find(text) + text.size());
    return true;
  }

  // The bytes the sysop's terminal got since the last call, once it has been quiet a while.
  std::size_t TakeLocal() {
    while (ReadBoth(QuietMs)) {
    }
    return std::exchange(local_bytes_, 0);
  }

 private:
  // One wait for bytes from either side; false when none came.
  bool ReadBoth(int timeout_ms) {
    pollfd fds[2] = {{caller_, POLLIN, 0}, {local_, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) <= 0) return false;
    char buffer[65536];
    if (fds[0].revents != 0) {
      ssize_t n = read(caller_, buffer, sizeof buffer);
      if (n > 0) caller_text_.append(buffer, static_cast<std::size_t>(n));
    }
    if (fds[1].revents != 0) {
      ssize_t n = read(local_, buffer, sizeof buffer);
      if (n > 0) {
        terminal_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        local_bytes_ += static_cast<std::size_t>(n);
      }
    }
    return true;
  }

  fs::path directory_;
  pid_t pid_ = -1;
  int caller_ = -1, local_ = -1;
  bool ok_ = false;
  std::string caller_text_;
  std::size_t local_bytes_ = 0;
  SysopTerminal terminal_;
};

// Per screen: the bytes sent, the screen's text and their ratio.
void Report(benchmark::State& state, double bytes, double text_bytes) {
  double screens = static_cast<double>(state.iterations());
  state.counters["bytes"] = bytes / screens;
  state.counters["text_bytes"] = text_bytes / screens;
  state.counters["ratio"] = bytes / text_bytes;
}

void BM_SysopFullScreenAfterAResize(benchmark::State& state) {
  DoorOnTerminal door;
  door.SendCaller("f");
  if (!door.Ok() || !door.CallerReceives("et The Hell Out Of Here!!")) {
    state.SkipWithError("the door did not reach its menu");
    return;
  }
  door.TakeLocal();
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
    DoorOnTerminal door;
    door.SendCaller("f");
    if (!door.Ok() || !door.CallerReceives("et The Hell Out Of Here!!")) {
      state.SkipWithError("the door did not reach its menu");
      return;
    }
    bytes += static_cast<double>(door.TakeLocal());
    text_bytes += static_cast<double>(door.Terminal().TextBytes());
  }
  Report(state, bytes, text_bytes);
}
BENCHMARK(BM_SysopScreenFromTitleToMenu)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
