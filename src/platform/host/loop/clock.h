#pragma once
// The system clock: date, time of day and delays.

#include <cstdint>

#include "platform/host/line/wait_sources.h"

namespace platform {

struct Date {
  std::uint16_t Year = 0, Month = 0, Day = 0, DayOfWeek = 0;
};

struct TimeOfDay {
  std::uint16_t Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};

Date GetDate();
TimeOfDay GetTime();

// Waits the given time; the caller's line and the local screen are brought up to date first.
void Delay(std::uint32_t delay_ms);

// The moment the time of day next turns to a new second, as a deadline for a wait.
WaitClock::time_point NextSecondOfDay();

}  // namespace platform
