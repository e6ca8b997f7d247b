#include "platform/host/line/tty_channel.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/line/stdio_channel.h"

namespace platform {
namespace {

speed_t SpeedCode(std::int32_t rate_bps) {
  switch (rate_bps) {
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    default:
      return B0;  // no such standard speed: the line keeps its own
  }
}

tcflag_t DataBitsFlag(int data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

}  // namespace

std::unique_ptr<TtyChannel> TtyChannel::Open(const std::string& path, std::string& error) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  termios saved{};
  if (tcgetattr(fd, &saved) != 0 || !MakeTerminalRaw(fd, nullptr)) {
    error = "not a terminal";
    close(fd);
    return nullptr;
  }
  // The door watches DCD itself, so the kernel must not hang the line up on its own.
  termios settings{};
  tcgetattr(fd, &settings);
  settings.c_cflag |= CLOCAL | CREAD;
  tcsetattr(fd, TCSANOW, &settings);
  int lines = 0;
  bool has_modem_lines = ioctl(fd, TIOCMGET, &lines) == 0;
  return std::unique_ptr<TtyChannel>(new TtyChannel(fd, saved, has_modem_lines));
}

TtyChannel::TtyChannel(int fd, const termios& saved, bool has_modem_lines)
    : FdChannel(fd, fd, true), saved_(saved), has_modem_lines_(has_modem_lines) {
  HoldsOutputBack(has_modem_lines);  // CTS is asked before every byte
}

TtyChannel::~TtyChannel() {
  FinalFlush();
  tcsetattr(ReadDescriptor(), TCSANOW, &saved_);
}

int TtyChannel::ModemLines() {
  int lines = 0;
  return ioctl(ReadDescriptor(), TIOCMGET, &lines) == 0 ? lines : 0;
}

bool TtyChannel::LineCarrier() {
  return !has_modem_lines_ || (ModemLines() & TIOCM_CAR) != 0;
}

bool TtyChannel::ClearToSend() {
  return !has_modem_lines_ || (ModemLines() & TIOCM_CTS) != 0;
}

void TtyChannel::SetLine(std::int32_t rate_bps, int data_bits, char parity, int stop_bits) {
  termios settings{};
  if (tcgetattr(ReadDescriptor(), &settings) != 0) return;
  if (speed_t speed = SpeedCode(rate_bps); speed != B0) {
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
  }
  settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  settings.c_cflag |= DataBitsFlag(data_bits);
  if (parity == 'E' || parity == 'O') settings.c_cflag |= PARENB;
  if (parity == 'O') settings.c_cflag |= PARODD;
  if (stop_bits == 2) settings.c_cflag |= CSTOPB;
  tcsetattr(ReadDescriptor(), has_modem_lines_ ? TCSADRAIN : TCSANOW, &settings);
}

void TtyChannel::WaitTransmitted() {
  // Only a real line holds bytes after the driver took them; a pseudo-terminal whose other
  // side stopped reading would make tcdrain wait for ever.
  if (has_modem_lines_) tcdrain(WriteDescriptor());
}

}  // namespace platform
