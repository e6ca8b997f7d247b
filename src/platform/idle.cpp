/*
 * Refreshes the sysop's screen, then polls the keyboard; without a descriptor the poll is a plain
 * sleep.
 */
#include "platform/idle.h"

#include <poll.h>

#include "platform/keyboard.h"
#include "platform/sysop_console.h"

namespace platform {

void IdleWait(int timeout_ms) {
  RefreshSysopConsole();
  pollfd fds[1] = {{LocalKeyboard().PollDescriptor(), POLLIN, 0}};
  poll(fds, fds[0].fd >= 0 ? 1 : 0, timeout_ms);
}

}  // namespace platform
