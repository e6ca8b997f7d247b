/*
 * Keeps one registry of wait sources and of the loop's installed wait functions, shared by the
 * whole program. Waits and notices go to the installed function; without one, a wait is a short
 * sleep and the other calls do nothing. There is no locking here, so callers must not use it from
 * several threads at once.
 */
#include "platform/host/line/wait_sources.h"

#include <time.h>

#include <map>
#include <thread>

namespace platform {
namespace {

constexpr auto StandAlonePause = std::chrono::milliseconds(10);

struct Registry {
  std::map<WaitSourceId, WaitSource> Sources;
  WaitSourceId LastId = 0;
  EventWaits Waits;
};

Registry& Registered() {
  static Registry registry;
  return registry;
}

}  // namespace

WaitSourceId AddWaitSource(WaitSource source) {
  Registry& registry = Registered();
  // Counts up before use, so the first id is 1, and clearing the sources does not make old ids
  // valid again.
  WaitSourceId id = ++registry.LastId;
  registry.Sources[id] = std::move(source);
  return id;
}

void RemoveWaitSource(WaitSourceId id) {
  Registered().Sources.erase(id);
}

std::vector<WaitSource*> RegisteredWaitSources() {
  std::vector<WaitSource*> sources;
  // Map entries do not move, so a pointer survives other additions and removals, but not the
  // removal of its own source.
  for (auto& [id, source] : Registered().Sources) sources.push_back(&source);
  return sources;
}

void ClearWaitSources() {
  Registered().Sources.clear();
}

WaitClock::time_point CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return WaitClock::time_point(std::chrono::seconds(now.tv_sec) +
                               std::chrono::nanoseconds(now.tv_nsec));
}

void WaitForEvent(WaitClock::time_point deadline) {
  if (EventWaits& waits = Registered().Waits; waits.Wait != nullptr) return waits.Wait(deadline);
  // May return well before the deadline with nothing changed, so callers check their condition
  // again in a loop.
  std::this_thread::sleep_until(std::min(deadline, WaitClock::now() + StandAlonePause));
}

void ReleaseTimeSlice() {
  if (EventWaits& waits = Registered().Waits; waits.Release != nullptr) waits.Release();
}

void ShowWaitNotice(const std::string& text) {
  if (EventWaits& waits = Registered().Waits; waits.Notice != nullptr) waits.Notice(text);
}

void SetEventWaits(EventWaits waits) {
  Registered().Waits = waits;
}

}  // namespace platform
