#include "platform/host/loop/host_reset.h"

#include "platform/host/console/keyboard.h"
#include "platform/host/console/sysop_console.h"
#include "platform/host/line/channel.h"
#include "platform/host/line/wait_sources.h"
#include "platform/host/loop/event_loop.h"
#include "platform/host/loop/signals.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/text_screen.h"

namespace platform {

void ResetHost() {
  RestoreSysopConsole();
  SetLocalKeyboard(nullptr);
  CloseComChannels();
  ClearWaitSources();
  ResetInterruptServices();
  ResetPcHardware();
  Screen() = TextScreen{};
  ResetSignals();
  ResetEventLoop();
}

}  // namespace platform
