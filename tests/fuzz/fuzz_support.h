#pragma once
// What the fuzz targets share: a working directory of their own, the program and the host put
// back as at program start before every input (test_support::ResetProgramAndHost), and a caller
// whose keys are the fuzzer's bytes (lord_fixture::ExitCodeOf runs a piece of the door as the
// program's body).

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>

#include "door/door_state.h"
#include "lord_directory_fixture.h"
#include "platform/dos/runtime.h"
#include "platform/host/console/keyboard.h"
#include "platform/host/line/channel.h"
#include "platform/pc/text_screen.h"
#include "program_reset.h"
#include "sample_lord.h"
#include "serial/port.h"

namespace fuzz {

inline std::string Text(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A temporary directory, the current directory from the first use on; with a sample LORD
// directory in it when asked. The program and the host start the input as at program start.
inline void StartInput(bool sample_lord) {
  static tools::TemporaryDirectory directory;
  static bool made = false;
  if (sample_lord && !made) tools::MakeSampleLord(directory.Path());
  made = made || sample_lord;
  test_support::ResetProgramAndHost();
}

// The caller's line: the fuzzer's bytes are the keys, and the carrier drops once they are all
// taken, which ends a door that still waits.
class KeysChannel final : public platform::Channel {
 public:
  explicit KeysChannel(std::span<const std::uint8_t> keys) : keys_(keys.begin(), keys.end()) {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    std::size_t n = 0;
    while (n < buffer.size() && !keys_.empty()) {
      buffer[n++] = keys_.front();
      keys_.pop_front();
    }
    return n;
  }
  bool ByteWaiting() override { return !keys_.empty(); }
  std::size_t Write(std::span<const std::uint8_t> bytes) override { return bytes.size(); }
  bool Carrier() override { return !keys_.empty(); }
  bool ClearToSend() override { return true; }

 private:
  std::deque<std::uint8_t> keys_;
};

// The sysop's keyboard, never pressed.
class QuietKeyboard final : public platform::Keyboard {
 public:
  bool KeyPressed() override { return false; }
  std::uint8_t ReadKey() override { return 0; }
};

// After StartInput: a remote session on COM1 whose caller types `keys`, with plenty of time left.
inline void StartSession(std::span<const std::uint8_t> keys) {
  door::Door.LocalMode = false;
  door::Door.StatusLineOn = false;
  door::Door.TimeLimitMinutes = 600;
  platform::Screen().SetWindow(1, 1, 80, 24);
  platform::SetLocalKeyboard(std::make_unique<QuietKeyboard>());
  platform::SetComChannel(1, std::make_unique<KeysChannel>(keys));
  // The FOSSIL path hands the keys over as soon as they are there.
  serial::PortUseFossil();
  serial::PortOpen(1);
}

}  // namespace fuzz
