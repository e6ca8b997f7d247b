#include "platform/host/loop/clock.h"

#include <chrono>
#include <ctime>

#include "platform/host/loop/event_loop.h"

namespace platform {
namespace {

// The local time of the last second asked for: the door asks several times a key, and the
// conversion (time zone rules and all) is only redone when the second has changed.
struct LocalSecond {
  std::time_t Seconds = -1;
  std::tm Local{};
};
LocalSecond last_second;

std::tm LocalNow(long* hundredths) {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  if (hundredths != nullptr) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    *hundredths = static_cast<long>(ms.count() / 10);
  }
  if (seconds != last_second.Seconds) {
    last_second.Local = {};
    localtime_r(&seconds, &last_second.Local);
    last_second.Seconds = seconds;
  }
  return last_second.Local;
}

}  // namespace

Date GetDate() {
  std::tm t = LocalNow(nullptr);
  return Date{static_cast<std::uint16_t>(t.tm_year + 1900),
              static_cast<std::uint16_t>(t.tm_mon + 1), static_cast<std::uint16_t>(t.tm_mday),
              static_cast<std::uint16_t>(t.tm_wday)};
}

TimeOfDay GetTime() {
  long hundredths = 0;
  std::tm t = LocalNow(&hundredths);
  return TimeOfDay{static_cast<std::uint16_t>(t.tm_hour), static_cast<std::uint16_t>(t.tm_min),
                   static_cast<std::uint16_t>(t.tm_sec), static_cast<std::uint16_t>(hundredths)};
}

void Delay(std::uint32_t delay_ms) {
  // The wait sends what was written before the pause first.
  WaitUntil(WaitClock::now() + std::chrono::milliseconds(delay_ms));
}

WaitClock::time_point NextSecondOfDay() {
  using namespace std::chrono;
  auto into_second = system_clock::now().time_since_epoch() % seconds(1);
  // A millisecond late rather than early, so that the clock has turned when the wait ends.
  return WaitClock::now() + (seconds(1) - into_second) + milliseconds(1);
}

}  // namespace platform
