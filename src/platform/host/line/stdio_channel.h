#pragma once
// The caller on standard input and output, as a BBS starts a native door. A terminal there is
// put in raw mode (every byte reaches the door as it is, nothing is echoed or translated) and
// put back as it was when the channel closes.

#include <termios.h>

#include "platform/host/line/fd_channel.h"

namespace platform {

class StdioChannel final : public FdChannel {
 public:
  StdioChannel();
  ~StdioChannel() override;
  bool UsesStdio() const override { return true; }

 private:
  struct SavedTerminal {
    int Fd = -1;
    termios Settings{};
  };
  SavedTerminal saved_[2];
};

// Puts a terminal in raw mode: 8-bit bytes both ways, no echo, no signals from keys, no output
// processing. Returns false when the descriptor is not a terminal.
bool MakeTerminalRaw(int fd, termios* previous);

}  // namespace platform
