#pragma once
// A door session for console tests: a caller on a channel in memory, a scripted local
// keyboard and a fresh local screen with the window start-up leaves (rows 1 to 24).

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "door/chat.h"
#include "door/door_state.h"
#include "host_fixture.h"
#include "lord_directory_fixture.h"
#include "platform/dos/runtime.h"
#include "platform/host/console/keyboard.h"
#include "platform/host/line/memory_channel.h"
#include "platform/pc/text_screen.h"

namespace console_test {

// Local keys as the BIOS gives them. A key may be held back for a number of polls, so that
// the caller's bytes come first. When the script has run out and the program keeps waiting,
// the test would hang; instead the program is ended with exit code 99.
class ScriptedKeyboard final : public platform::Keyboard {
 public:
  bool KeyPressed() override {
    ++polls_;
    if (keys_.empty()) {
      if (++idle_polls_ > kMaxIdlePolls) platform::Halt(kOutOfKeys);
      return false;
    }
    if (keys_.front().HeldPolls > 0) {
      --keys_.front().HeldPolls;
      return false;
    }
    return true;
  }
  std::uint8_t ReadKey() override {
    if (keys_.empty()) platform::Halt(kOutOfKeys);
    std::uint8_t key = keys_.front().Code;
    keys_.pop_front();
    if (OnRead) OnRead(key);
    return key;
  }
  void Type(std::string_view keys) {
    for (char key : keys) keys_.push_back({static_cast<std::uint8_t>(key), 0});
  }
  void Press(std::initializer_list<std::uint8_t> codes) {
    for (std::uint8_t code : codes) keys_.push_back({code, 0});
  }
  void PressFunctionKey(int n) { Press({0, static_cast<std::uint8_t>(58 + n)}); }
  // The keys show only after this many polls.
  void TypeAfter(int polls, std::string_view keys) {
    Type(keys);
    keys_[keys_.size() - keys.size()].HeldPolls = polls;
  }
  bool Empty() const { return keys_.empty(); }
  // How often the program has asked whether a key is waiting: once in every poll of a wait.
  int Polls() const { return polls_; }

  // Runs as each key is handed out.
  std::function<void(std::uint8_t)> OnRead;

  static constexpr std::uint16_t kOutOfKeys = 99;

 private:
  struct Key {
    std::uint8_t Code = 0;
    int HeldPolls = 0;
  };
  static constexpr int kMaxIdlePolls = 1000;
  std::deque<Key> keys_;
  int idle_polls_ = 0;
  int polls_ = 0;
};

class DoorConsoleTest : public unit_test::HostFixture {
 protected:
  void SetUp() override {
    auto keyboard = std::make_unique<ScriptedKeyboard>();
    sysop = keyboard.get();
    platform::SetLocalKeyboard(std::move(keyboard));
    platform::Screen().SetWindow(1, 1, 80, 24);
    door::InstallDoorChat();
  }

  // The text of a local screen row, trailing blanks removed.
  static std::string ScreenRow(int row) {
    std::string text;
    for (int column = 1; column <= platform::TextScreen::Columns; ++column)
      text += static_cast<char>(platform::Screen().At(column, row).Char);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // Runs the code and returns the exit code it ended the program with, or -1 if it returned.
  template <typename Body>
  static int ExitCodeOf(Body body) {
    try {
      body();
    } catch (const platform::ProgramHalt& halt) {
      return halt.ExitCode;
    }
    return -1;
  }

  // A fresh session with its caller on COM1, for the test's lifetime.
  lord_fixture::MemoryCaller line;
  platform::MemoryChannel* caller = line.Channel();
  ScriptedKeyboard* sysop = nullptr;
};

}  // namespace console_test
