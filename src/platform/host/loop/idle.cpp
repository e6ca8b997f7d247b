#include "platform/host/loop/idle.h"

#include <poll.h>

#include <vector>

#include "platform/host/console/keyboard.h"
#include "platform/host/console/sysop_console.h"
#include "platform/host/line/channel.h"
#include "platform/host/loop/signals.h"
#include "platform/pc/uart8250.h"

namespace platform {
namespace {
std::uint64_t idle_waits_ended = 0;
}  // namespace

std::uint64_t IdleWaitsEnded() {
  return idle_waits_ended;
}

void IdleWait(int timeout_ms) {
  // The UARTs take what their lines hold first, so that a byte already received is in the
  // program's hands before the wait.
  ServiceComUarts();
  FlushComChannels();
  std::vector<Channel*> channels = OpenComChannels();
  RefreshSysopConsole();
  CheckSignals();
  std::vector<pollfd> sources;
  for (Channel* channel : channels) {
    if (channel->InputPending()) {
      ++idle_waits_ended;
      return;  // already received: nothing to wait for
    }
    if (int fd = channel->PollDescriptor(); fd >= 0) sources.push_back({fd, POLLIN, 0});
  }
  if (int fd = LocalKeyboard().PollDescriptor(); fd >= 0) sources.push_back({fd, POLLIN, 0});
  poll(sources.data(), sources.size(), timeout_ms);
  ++idle_waits_ended;
  ServiceComUarts();
}

}  // namespace platform
