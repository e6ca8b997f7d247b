#pragma once
// The one list of what a test puts back as at program start: the program's own records and the
// platform's (platform::ResetHost). The unit tests' fixtures get it through HostFixture; the
// fuzz targets call it at the start of every input.

#include "door/door_state.h"
#include "door/environment.h"
#include "door/guard.h"
#include "door/input.h"
#include "door/output.h"
#include "door/startup.h"
#include "platform/dos/runtime.h"
#include "platform/host/loop/host_reset.h"
#include "serial/port.h"
#include "serial/uart_driver.h"

namespace test_support {

// The run-time state and its exit chain, as a program run starts with them.
inline void ResetRunTime() {
  platform::Runtime = {};
  platform::ExitProc = nullptr;
}

// The platform, then the program's records: DoorState, the multitasker found, the command line,
// the guard's clock, the sysop's chat key, the formatted output's buffer, the port state, the
// UART driver's tables (address table included) and the run-time state.
inline void ResetProgramAndHost() {
  platform::ResetHost();
  door::Door = {};
  door::MultitaskerKind = 0;
  door::SetCommandLine({});
  door::SetGuardClock(nullptr);
  door::SetSysopChat(nullptr);
  door::DoorOutput.Open();
  serial::PortInitialise();
  serial::Uart = {};
  ResetRunTime();
}

}  // namespace test_support
