#include "platform/host/console/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>

#include "platform/dos/runtime.h"
#include "platform/host/console/key_translation.h"
#include "platform/host/console/watcher_input.h"
#include "platform/host/line/wait_sources.h"

namespace platform {
namespace {

// The keyboard of a headless session: no key ever comes.
class NoKeyboard final : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  std::uint8_t ReadKey() override {
    for (;;) WaitForEvent();
  }
};

class TerminalKeyboard final : public Keyboard {
 public:
  TerminalKeyboard(int fd, WatcherInputDecoder* decoder) : fd_(fd), decoder_(decoder) {}

  bool KeyPressed() override {
    if (!KeyHeld() && CoarseNow() - quiet_look_ < QuietLookTime) return false;
    Pump();
    return !keys_.empty();
  }

  std::uint8_t ReadKey() override {
    while (!KeyPressed()) WaitForEvent();
    std::uint8_t key = keys_.front();
    keys_.pop_front();
    return key;
  }

  int PollDescriptor() const override { return fd_; }
  bool KeyHeld() const override { return !keys_.empty() || !pending_.empty(); }
  void Serve() override { Pump(); }  // the wait saw bytes: read them whatever the last look found
  void FoundQuiet() override { quiet_look_ = CoarseNow(); }

 private:
  // Takes whatever the terminal has sent; false when nothing came.
  bool ReadAvailable() {
    if (fd_ < 0) return false;
    bool got = false;
    char buffer[256];
    for (;;) {
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        std::string_view bytes(buffer, static_cast<std::size_t>(n));
        pending_ += decoder_ != nullptr ? decoder_->Keys(bytes) : std::string(bytes);
        got = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return got;
      fd_ = -1;  // the terminal has gone: a headless session from now on
      return got;
    }
  }

  // Reads and translates; an escape sequence cut off by the read gets a moment to complete,
  // after which what there is counts as typed (a lone Esc is the Esc key).
  void Pump() {
    ReadAvailable();
    if (pending_.empty()) return;
    TerminalInput input = TranslateTerminalInput(pending_, true);
    if (input.Consumed < pending_.size()) {
      pollfd in_fd{fd_, POLLIN, 0};
      if (fd_ >= 0 && poll(&in_fd, 1, EscapeWaitMs) > 0 && ReadAvailable())
        input = TranslateTerminalInput(pending_, true);
      if (input.Consumed < pending_.size()) input = TranslateTerminalInput(pending_, false);
    }
    pending_.erase(0, input.Consumed);
    for (const TerminalKey& key : input.Keys) Queue(key);
  }

  void Queue(const TerminalKey& key) {
    switch (key.Kind) {
      case TerminalKeyKind::Break:
        Halt(255);
      case TerminalKeyKind::Extended:
        keys_.push_back(0);
        keys_.push_back(key.Code);
        break;
      case TerminalKeyKind::Character:
        keys_.push_back(key.Code);
        break;
    }
  }

  int fd_ = -1;
  WatcherInputDecoder* decoder_ = nullptr;  // none on a terminal of the door's own
  std::string pending_;
  std::deque<std::uint8_t> keys_;
  WaitClock::time_point quiet_look_{};  // when a wait last found nothing to read
};

std::unique_ptr<Keyboard>& Current() {
  static std::unique_ptr<Keyboard> keyboard = std::make_unique<NoKeyboard>();
  return keyboard;
}

}  // namespace

std::unique_ptr<Keyboard> MakeTerminalKeyboard(int fd) {
  return std::make_unique<TerminalKeyboard>(fd, nullptr);
}

std::unique_ptr<Keyboard> MakeWatcherKeyboard(int fd, WatcherInputDecoder& decoder) {
  return std::make_unique<TerminalKeyboard>(fd, &decoder);
}

Keyboard& LocalKeyboard() {
  return *Current();
}

void SetLocalKeyboard(std::unique_ptr<Keyboard> keyboard) {
  Current() = keyboard ? std::move(keyboard) : std::make_unique<NoKeyboard>();
}

}  // namespace platform
