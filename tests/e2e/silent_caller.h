#pragma once
// A caller who sends keys but never reads: the door's line to it fills up and stays full. The
// door runs headless in a temporary LORD directory, with the caller on a socket pair (bytes as
// they are, or telnet) or connecting to the door's TCP port.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "sample_lord.h"

namespace e2e {

enum class SilentLine { Fd, TelnetFd, Tcp };

class SilentCaller {
 public:
  SilentCaller(SilentLine line, int minutes_left,
               std::vector<std::pair<std::string, std::string>> environment = {});
  ~SilentCaller();
  SilentCaller(const SilentCaller&) = delete;
  SilentCaller& operator=(const SilentCaller&) = delete;

  pid_t Pid() const { return pid_; }
  const std::filesystem::path& Dir() const { return directory_.Path(); }
  // Enters the church and asks for the menu again and again until the door stops taking keys:
  // it is then waiting for room on the full line. False when that did not happen.
  bool FillTheLine();
  // The door's exit code once it has ended, or -1 when it did not end within the limit (it is
  // killed then).
  int WaitExit(std::chrono::seconds limit);

 private:
  bool Connect();

  tools::TemporaryDirectory directory_;
  SilentLine line_;
  int port_ = 0;
  int caller_fd_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
};

}  // namespace e2e
