#pragma once
// The base of the unit tests' fixtures: each test starts and ends with the program's records
// and the platform as at program start (test_support::ResetProgramAndHost), the guard on the
// system clock. A fixture derives from it and sets up only what it adds; the reset runs before
// the fixture's own members are made and after they are gone.

#include <gtest/gtest.h>

#include "program_reset.h"

namespace unit_test {

class HostFixture : public ::testing::Test {
 protected:
  HostFixture() { test_support::ResetProgramAndHost(); }
  ~HostFixture() override { test_support::ResetProgramAndHost(); }
};

}  // namespace unit_test
