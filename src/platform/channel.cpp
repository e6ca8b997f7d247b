#include "platform/channel.h"

#include <map>

namespace platform {
namespace {

std::map<int, std::unique_ptr<Channel>>& Channels() {
  static std::map<int, std::unique_ptr<Channel>> channels;
  return channels;
}

}  // namespace

// Placeholder until the host channels exist: only installed channels are known.
Channel* ComChannel(int port_number) {
  auto found = Channels().find(port_number);
  return found == Channels().end() ? nullptr : found->second.get();
}

void SetComChannel(int port_number, std::unique_ptr<Channel> channel) {
  Channels()[port_number] = std::move(channel);
}

bool StdioIsCallerChannel() {
  for (auto& [number, channel] : Channels())
    if (channel && channel->UsesStdio()) return true;
  return false;
}

}  // namespace platform
