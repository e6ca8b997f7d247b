#include "platform/host/line/channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "platform/host/line/fd_channel.h"
#include "platform/host/line/line_settings.h"
#include "platform/host/line/stdio_channel.h"
#include "platform/host/line/tcp_listener.h"
#include "platform/host/line/telnet_channel.h"
#include "platform/host/line/tty_channel.h"

namespace platform {
namespace {

using channel_table::ChannelSlot;
using channel_table::PortLimit;
auto& channels = channel_table::slots;
// The channels of the table that hold one, in port order: what every wait goes through.
std::vector<Channel*> open_channels;

void ListOpenChannels() {
  open_channels.clear();
  for (ChannelSlot& slot : channels)
    if (slot.Line) open_channels.push_back(slot.Line.get());
}

bool InRange(int port_number) {
  return port_number >= 1 && port_number < PortLimit;
}

void CloseAtExit() {
  static bool registered = false;
  if (!registered) std::atexit(CloseComChannels);
  registered = true;
}

// An inherited descriptor number, or -1. The program's own descriptors (its signal pipe) are
// closed on exec, so none of them passes for the caller's line.
int InheritedDescriptor(std::string_view text) {
  int fd = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  if (error != std::errc() || end != text.data() + text.size() || fd < 0) return -1;
  int flags = fcntl(fd, F_GETFD);
  return flags == -1 || (flags & FD_CLOEXEC) != 0 ? -1 : fd;
}

std::unique_ptr<FdChannel> OpenFromSetting(std::string_view setting, std::string& error) {
  constexpr std::string_view fd_prefix = "fd:";
  constexpr std::string_view telnet_prefix = "telnet-fd:";
  constexpr std::string_view tcp_prefix = "tcp:";
  if (setting == "stdio") return std::make_unique<StdioChannel>();
  if (setting.starts_with(fd_prefix) || setting.starts_with(telnet_prefix)) {
    bool telnet = setting.starts_with(telnet_prefix);
    int fd = InheritedDescriptor(setting.substr(telnet ? telnet_prefix.size() : fd_prefix.size()));
    if (fd < 0) {
      error = "no such open descriptor";
      return nullptr;
    }
    if (telnet) return std::make_unique<TelnetChannel>(fd, true);
    return std::make_unique<FdChannel>(fd, fd, true);
  }
  if (setting.starts_with(tcp_prefix)) {
    std::string_view address = setting.substr(tcp_prefix.size());
    std::size_t colon = address.rfind(':');
    if (address.starts_with('[')) {  // an IPv6 host: [::1]:2323
      std::size_t bracket = address.find(']');
      colon = bracket != std::string_view::npos && address.substr(bracket + 1).starts_with(':')
                  ? bracket + 1
                  : std::string_view::npos;
    }
    if (colon == std::string_view::npos || colon + 1 == address.size()) {
      error = "expected tcp:HOST:PORT";
      return nullptr;
    }
    return AcceptTelnetCaller(std::string(address.substr(0, colon)),
                              std::string(address.substr(colon + 1)), error);
  }
  if (setting.starts_with("/")) return TtyChannel::Open(std::string(setting), error);
  error = "expected stdio, fd:N, telnet-fd:N, tcp:HOST:PORT or a device path";
  return nullptr;
}

// The caller's port once start-up knows it; -1 while it is unknown.
int caller_port = -1;

// Why the opening of a port failed, by port. Built before main, so that it outlives the
// exit-time CloseComChannels.
std::map<int, std::string> opening_problems;

std::unique_ptr<Channel> OpenFromEnvironment(int port_number) {
  std::string setting = ComSetting(port_number);
  std::string error;
  std::unique_ptr<FdChannel> channel = OpenFromSetting(setting, error);
  if (!channel) {
    opening_problems[port_number] = ComSettingName(port_number) + "=" + setting + ": " + error;
    return nullptr;
  }
  channel->EncodeUtf8(CharsetIsUtf8());
  channel->SpeakModern(TerminalIsModern());
  return channel;
}

// The same open file: the same device and inode.
bool SameFile(int fd, int other_fd) {
  struct stat one {
  }, other{};
  return fstat(fd, &one) == 0 && fstat(other_fd, &other) == 0 && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino;
}

// The channel is the door's standard input or output: stdio itself, or a path or descriptor
// that leads to the same terminal or socket.
bool OnStandardStreams(const Channel& channel) {
  if (channel.UsesStdio()) return true;
  for (int fd : {channel.PollDescriptor(), channel.OutputDescriptor()})
    if (fd >= 0 && (SameFile(fd, STDIN_FILENO) || SameFile(fd, STDOUT_FILENO))) return true;
  return false;
}

}  // namespace

namespace channel_table {

constinit std::array<ChannelSlot, PortLimit> slots;

Channel* OpenComChannel(ChannelSlot& slot, int port_number) {
  CloseAtExit();
  // Leads nowhere until the opening succeeds: an opening cut short (the sysop ends the program
  // while it waits for a telnet caller) is not tried again by the exit path.
  slot.Tried = true;
  slot.Line = OpenFromEnvironment(port_number);
  ListOpenChannels();
  return slot.Line.get();
}

}  // namespace channel_table

Channel* FindComChannel(int port_number) {
  return InRange(port_number) ? channels[static_cast<std::size_t>(port_number)].Line.get()
                              : nullptr;
}

void SetComChannel(int port_number, std::unique_ptr<Channel> channel) {
  if (!InRange(port_number)) return;
  channels[static_cast<std::size_t>(port_number)] = {true, std::move(channel)};
  ListOpenChannels();
}

void CloseComChannels() {
  open_channels.clear();
  for (ChannelSlot& slot : channels) slot = {};
  opening_problems.clear();
  caller_port = -1;
}

std::span<Channel* const> OpenComChannels() {
  return open_channels;
}

void FlushComChannels() {
  for (Channel* channel : OpenComChannels()) channel->Flush();
}

std::string ComChannelProblem(int port_number) {
  auto found = opening_problems.find(port_number);
  return found == opening_problems.end() ? std::string() : found->second;
}

void SetCallerPort(int port_number) {
  caller_port = port_number;
}

bool StdioIsCallerChannel() {
  for (ChannelSlot& slot : channels)
    if (slot.Line && OnStandardStreams(*slot.Line)) return true;
  if (caller_port < 0) return !ComSettingsAvoidStdio();
  return caller_port > 0 && ComSetting(caller_port) == "stdio";
}

bool StandardErrorIsCallerTerminal() {
  return StdioIsCallerChannel() &&
         (SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO));
}

}  // namespace platform
