#pragma once
// What the church's and the file layer's unit tests share: the exit code a piece of code ends
// the program with, a sample LORD directory as the current directory, a caller on a channel in
// memory and the rows of the local screen.

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "platform/dos/runtime.h"
#include "platform/host/line/memory_channel.h"
#include "platform/pc/text_screen.h"
#include "program_reset.h"
#include "sample_lord.h"
#include "serial/port.h"

namespace lord_fixture {

// Runs `code` as the program's body, with a fresh run-time state and exit chain, and gives the
// exit code the program ends with (0 when the code returns).
inline int ExitCodeOf(std::function<void()> code) {
  static std::function<void()> body;
  body = std::move(code);
  test_support::ResetRunTime();
  return platform::RunProgram([] { body(); });
}

// The sample LORD directory, made the current directory for the object's lifetime.
class SampleLordDirectory {
 public:
  SampleLordDirectory() { tools::MakeSampleLord(directory_.Path()); }
  const std::filesystem::path& Path() const { return directory_.Path(); }

 private:
  tools::TemporaryDirectory directory_;
};

// A door session whose caller is on COM1 over a channel in memory: not local, no status line.
// It is a member of a fixture whose base (unit_test::HostFixture) has reset the records and
// the host before and does so again after. The port is opened on the FOSSIL path, whose status
// call sees what the test puts into the channel at once; the internal path's own timing (a
// byte reaches the ring when the event loop wakes) has tests of its own.
class MemoryCaller {
 public:
  MemoryCaller() {
    door::Door.LocalMode = false;
    door::Door.StatusLineOn = false;
    auto channel = std::make_unique<platform::MemoryChannel>();
    channel_ = channel.get();
    platform::SetComChannel(1, std::move(channel));
    serial::PortUseFossil();
    serial::PortOpen(1);
  }
  MemoryCaller(const MemoryCaller&) = delete;
  MemoryCaller& operator=(const MemoryCaller&) = delete;

  platform::MemoryChannel* Channel() const { return channel_; }

  // What the caller received, without its ANSI sequences.
  std::string ReceivedText() const {
    return std::regex_replace(channel_->Sent, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
  }
  // The same split into lines at CR LF; the last element is the text after the last line end.
  std::vector<std::string> ReceivedLines() const {
    std::string text = ReceivedText();
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
  }

 private:
  platform::MemoryChannel* channel_ = nullptr;
};

// The rows of the local screen that hold any text, trailing blanks removed.
inline std::vector<std::string> LocalScreenLines() {
  std::vector<std::string> rows;
  for (int row = 1; row <= platform::TextScreen::Rows; ++row) {
    std::string text;
    for (int column = 1; column <= platform::TextScreen::Columns; ++column)
      text.push_back(static_cast<char>(platform::Screen().At(column, row).Char));
    text.erase(text.find_last_not_of(' ') + 1);
    if (!text.empty()) rows.push_back(text);
  }
  return rows;
}

}  // namespace lord_fixture
