#pragma once
// A serial device (/dev/ttyS0, a USB adapter, a pseudo-terminal) opened by path: raw mode, the
// line's speed, data bits, parity and stop bits set for real, and DCD and CTS read from the
// modem-control lines when the device has them (a pseudo-terminal has none: its carrier is the
// other side being open).

#include <termios.h>

#include <memory>
#include <string>

#include "platform/host/line/fd_channel.h"

namespace platform {

class TtyChannel final : public FdChannel {
 public:
  // nullptr when the device cannot be opened as a terminal; error then says why.
  static std::unique_ptr<TtyChannel> Open(const std::string& path, std::string& error);
  ~TtyChannel() override;

  bool ClearToSend() override;
  void SetLine(std::int32_t rate_bps, int data_bits, char parity, int stop_bits) override;

 protected:
  bool LineCarrier() override;
  void WaitTransmitted() override;

 private:
  TtyChannel(int fd, const termios& saved, bool has_modem_lines);
  int ModemLines();

  termios saved_{};
  bool has_modem_lines_ = false;
};

}  // namespace platform
