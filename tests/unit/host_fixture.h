#pragma once
// The base of the unit tests' fixtures: each test starts and ends with the program's records
// (DoorState, the multitasker found, the port state, the UART driver's tables, the run-time
// state and its exit chain) as at program start, the guard on the system clock, and the host
// side reset (platform::ResetHost). A fixture derives from it and sets up only what it adds;
// the reset runs before the fixture's own members are made and after they are gone.

#include <gtest/gtest.h>

#include "door/door_state.h"
#include "door/environment.h"
#include "door/guard.h"
#include "platform/dos/runtime.h"
#include "platform/host/loop/host_reset.h"
#include "serial/port.h"
#include "serial/uart_driver.h"

namespace unit_test {

class HostFixture : public ::testing::Test {
 protected:
  HostFixture() { ResetRecordsAndHost(); }
  ~HostFixture() override { ResetRecordsAndHost(); }

  static void ResetRecordsAndHost() {
    platform::ResetHost();
    door::Door = {};
    door::MultitaskerKind = 0;
    door::SetGuardClock(nullptr);
    serial::PortInitialise();
    serial::Uart = {};
    serial::UartResetTables();
    platform::Runtime = {};
    platform::ExitProc = nullptr;
  }
};

}  // namespace unit_test
