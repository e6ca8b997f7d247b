/*
 * Puts the platform's process-wide state back to its starting point, mostly by calling each part's
 * own reset, and installs nothing anew.
 */
#include "platform/host/loop/host_reset.h"

#include <unistd.h>

#include "platform/dos/dos_drive.h"
#include "platform/dos/file_replace.h"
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
  ResetSysopConsole();
  SetLocalKeyboard(nullptr);
  CloseComChannels();
  ClearWaitSources();
  ResetInterruptServices();
  ResetPcHardware();
  Screen() = TextScreen{};
  ResetSignals();
  ResetEventLoop();
  ClearDrives();
  // A substitute assigned to this variable would outlive the run that set it, so the real call is
  // put back.
  FileSync = ::fsync;
}

}  // namespace platform
