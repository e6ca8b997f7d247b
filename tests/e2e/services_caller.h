#pragma once
// The real vesperal in a temporary LORD directory with a caller on COM1 (a socket pair), and
// what the caller's terminal shows for the bytes it received (libvterm, 80 by 25). As BBS
// terminals do, the caller's side homes the cursor when the screen is cleared.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "sample_lord.h"

namespace services_e2e {

class CallerSession {
 public:
  // Writes the sample directory (the caller on COM1 through a FOSSIL) and starts the door.
  explicit CallerSession(tools::SampleLord sample) {
    sample.ComPort = 1;
    sample.CommType = "FOSSIL";
    tools::MakeSampleLord(directory_.Path(), sample);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    child_ = ::fork();
    if (child_ == 0) {
      ::dup2(pair[1], 3);
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (::chdir(directory_.Path().c_str()) != 0) ::_exit(127);
      ::setenv("VESPERAL_COM1", "fd:3", 1);
      ::setenv("VESPERAL_LOCAL", "none", 1);
      char* argv[] = {const_cast<char*>(VESPERAL_BINARY), const_cast<char*>("/N1"), nullptr};
      ::execv(VESPERAL_BINARY, argv);
      ::_exit(127);
    }
    ::close(pair[1]);
    caller_ = pair[0];
    // Answer the start-up's RIP query at once, with the 14 bytes of a RIP terminal, rather than
    // leaving the door to wait out its full time.
    if (WaitCallerText("\x1b[!")) SendCaller("RIPSCRIP015400");
  }
  ~CallerSession() {
    if (child_ > 0 && !exited_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    ::close(caller_);
    if (vterm_ != nullptr) vterm_free(vterm_);
  }
  CallerSession(const CallerSession&) = delete;
  CallerSession& operator=(const CallerSession&) = delete;

  const std::filesystem::path& Dir() const { return directory_.Path(); }

  // Types keys as the caller; later waits look only at what arrives from now on.
  void SendCaller(std::string_view keys) {
    mark_ = received_.size();
    if (::write(caller_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      std::abort();
  }

  // Reads until `text` has arrived since the last keys were sent (true), or the door has ended
  // or a generous deadline has passed (false).
  bool WaitCallerText(std::string_view text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received_.find(text, mark_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !ReadSome(100)) return false;
    }
    return true;
  }

  // The exit code, after reading whatever the door still sends.
  int WaitExit() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (::waitpid(child_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      ReadSome(20);
    }
    for (pollfd ready{caller_, POLLIN, 0}; ::poll(&ready, 1, 0) > 0;)
      if (!ReadSome(0)) break;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

  // The text of a screen row (0-based), without trailing blanks.
  std::string CallerRow(int row) {
    Render();
    std::string text;
    for (int col = 0; col < kColumns; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
      text += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // The PC colour number (0 to 15) of a cell's foreground.
  int CallerColour(int row, int col) {
    Render();
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    // ANSI colour order to the PC's: red and blue, yellow and cyan trade places.
    static constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int ansi = VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : 7;
    return kPcColour[ansi & 7] + ((ansi >= 8 || cell.attrs.bold) ? 8 : 0);
  }

  const std::string& Received() const { return received_; }
  // What has arrived since the last keys were sent.
  std::string SinceLastKeys() const { return received_.substr(mark_); }

 private:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  // Takes what has arrived within the timeout; false once the door has closed its side.
  bool ReadSome(int timeout_ms) {
    pollfd ready{caller_, POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) <= 0) return true;
    char buffer[4096];
    ssize_t got = ::read(caller_, buffer, sizeof buffer);
    if (got <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  // Feeds everything received into a fresh terminal.
  void Render() {
    if (vterm_ == nullptr) {
      vterm_ = vterm_new(kRows, kColumns);
      vterm_set_utf8(vterm_, 0);
      screen_ = vterm_obtain_screen(vterm_);
    }
    vterm_screen_reset(screen_, 1);
    std::string bytes;
    for (std::size_t at = 0; at < received_.size(); ++at) {
      bytes += received_[at];
      if (received_.compare(at, 4, "\x1b[2J") == 0) {
        bytes += "[2J\x1b[H";
        at += 3;
      }
    }
    vterm_input_write(vterm_, bytes.data(), bytes.size());
  }

  tools::TemporaryDirectory directory_;
  pid_t child_ = -1;
  int caller_ = -1;
  bool exited_ = false;
  std::string received_;
  std::size_t mark_ = 0;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

}  // namespace services_e2e
