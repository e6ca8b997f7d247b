#include "platform/host/loop/event_loop.h"

#include <poll.h>
#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <memory_resource>
#include <vector>

#include "platform/dos/runtime.h"
#include "platform/host/console/keyboard.h"
#include "platform/host/console/sysop_console.h"
#include "platform/host/line/channel.h"
#include "platform/host/loop/signals.h"
#include "platform/pc/pic8259.h"
#include "platform/pc/uart8250.h"

namespace platform {
namespace {

// A release that has just drawn on the sysop's terminal gives it this long to show the screen
// before the program goes on (the start-up's last messages are cleared right after).
constexpr auto ShownSlice = std::chrono::milliseconds(10);

WaitClock::time_point release_deadline = NoDeadline;
bool release_waits = false;
WaitGuard guard = nullptr;
// The end of the grace the exit path gives the caller, set at its first wait; and whether the
// lines have been given up since.
WaitClock::time_point exit_grace_end = NoDeadline;
bool lines_given_up = false;

// What input means to a wait: a key wait ends for bytes already held in memory, the other
// waits only for something new, which the loop then reads ahead into memory.
enum class HeldInput { EndsTheWait, Ignored };

// One watched descriptor and whom it belongs to.
struct Watch {
  Channel* Input = nullptr;
  Channel* Output = nullptr;
  WaitSource* Source = nullptr;
  bool Keyboard = false;
  bool Signals = false;
};

// On the way out the caller gets DrainGrace to take the last text; after that the lines are
// given up, so that no wait of the exit path waits for them. Returns the deadline to keep; the
// wait in which the lines are given up ends at once, as what it waits for may have happened.
WaitClock::time_point ExitGrace(WaitClock::time_point deadline) {
  if (!Runtime.ExitChainRunning) {
    exit_grace_end = NoDeadline;
    lines_given_up = false;
    return deadline;
  }
  auto now = WaitClock::now();
  if (exit_grace_end == NoDeadline) exit_grace_end = now + DrainGrace;
  if (SignalledOnTheWayOut()) exit_grace_end = now;  // the sysop does not wait for the caller
  if (now < exit_grace_end) return std::min(deadline, exit_grace_end);
  for (Channel* channel : OpenComChannels()) channel->GiveUp();
  if (lines_given_up) return deadline;
  lines_given_up = true;
  return now;
}

// The time to the deadline for ppoll(2), to the nanosecond, so that a short delay does not
// grow to the next millisecond; nullptr waits without limit.
const timespec* Timeout(WaitClock::time_point deadline, timespec& storage) {
  if (deadline == NoDeadline) return nullptr;
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - WaitClock::now());
  if (left.count() < 0) left = std::chrono::nanoseconds(0);
  storage.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
  storage.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
  return &storage;
}

// One wait: signals acted on, the UARTs served, output out, the sysop's screen drawn; then
// poll(2) until a source has something or the deadline comes; then what is ready is served.
void WaitOnce(WaitClock::time_point deadline, HeldInput held_input, bool watch_keyboard,
              bool show_drawing = false) {
  CheckSignals();
  deadline = ExitGrace(deadline);
  // The UARTs take what their lines hold first, so that a byte already received is in the
  // program's hands before the wait; an interrupt delivered then may be what it waits for.
  std::uint64_t interrupts_before = DeliveredInterrupts();
  ServiceComUarts();
  FlushComChannels();
  if (RefreshSysopConsole() && show_drawing)
    deadline = std::max(deadline, WaitClock::now() + ShownSlice);

  // The watch list lives on the stack unless the program has a great many lines.
  std::array<std::byte, 1024> arena;
  std::pmr::monotonic_buffer_resource memory(arena.data(), arena.size());
  std::pmr::vector<pollfd> descriptors(&memory);
  std::pmr::vector<Watch> watches(&memory);
  descriptors.reserve(8);
  watches.reserve(8);
  auto watch = [&](int fd, short events, Watch whom) {
    descriptors.push_back({fd, events, 0});
    watches.push_back(whom);
  };
  if (SignalDescriptor() >= 0)
    watch(SignalDescriptor(), POLLIN, {nullptr, nullptr, nullptr, false, true});
  bool ready_now = DeliveredInterrupts() != interrupts_before;
  for (Channel* channel : OpenComChannels()) {
    if (held_input == HeldInput::EndsTheWait && channel->InputPending()) ready_now = true;
    deadline = std::min(deadline, channel->NextLook());
    if (int fd = channel->PollDescriptor(); fd >= 0) watch(fd, POLLIN, {channel, nullptr});
    if (int fd = channel->OutputDescriptor(); fd >= 0) watch(fd, POLLOUT, {nullptr, channel});
  }
  Keyboard& keyboard = LocalKeyboard();
  if (held_input == HeldInput::EndsTheWait && keyboard.KeyHeld()) ready_now = true;
  if (int fd = keyboard.PollDescriptor(); fd >= 0 && watch_keyboard)
    watch(fd, POLLIN, {nullptr, nullptr, nullptr, true});
  std::vector<WaitSource*> sources = RegisteredWaitSources();
  for (WaitSource* source : sources) {
    if (source->Pending && source->Pending()) ready_now = true;
    if (source->Fd >= 0) watch(source->Fd, source->Events, {nullptr, nullptr, source});
  }

  timespec timeout{};
  int ready = ppoll(descriptors.data(), descriptors.size(),
                    Timeout(ready_now ? WaitClock::now() : deadline, timeout), nullptr);
  for (std::size_t i = 0; ready >= 0 && i < descriptors.size(); ++i) {
    short events = descriptors[i].revents;
    const Watch& whom = watches[i];
    if (events == 0) {
      // Looked at just now: the asks for input right after the wait need not look again.
      if (whom.Input != nullptr) whom.Input->FoundQuiet();
      if (whom.Keyboard) keyboard.FoundQuiet();
      continue;
    }
    if (whom.Input != nullptr) whom.Input->Serve(events, 0);
    if (whom.Output != nullptr) whom.Output->Serve(0, events);
    if (whom.Keyboard) keyboard.Serve();
    if (whom.Signals) TakeSignalWakeUps();
    if (whom.Source != nullptr && whom.Source->Service) whom.Source->Service(events);
  }
  for (WaitSource* source : sources)
    if (source->Pending && source->Service && source->Pending()) source->Service(0);
  ServiceComUarts();
  auto now = WaitClock::now();
  for (Channel* channel : OpenComChannels())
    if (channel->NextLook() <= now) channel->Carrier();  // sends the probe it wanted
  CheckSignals();
}

WaitClock::time_point Guarded(WaitClock::time_point deadline) {
  if (guard == nullptr || Runtime.ExitChainRunning) return deadline;
  return std::min(deadline, guard());
}

void LoopWait(WaitClock::time_point deadline) {
  WaitOnce(Guarded(deadline), HeldInput::Ignored, true);
}

void LoopRelease() {
  if (release_waits) {
    release_waits = false;
    WaitOnce(release_deadline, HeldInput::EndsTheWait, true);
  } else {
    WaitOnce(WaitClock::now(), HeldInput::EndsTheWait, true, true);
  }
}

void LoopNotice(const std::string& text) {
  if (text.empty()) {
    ClearSysopNotice();
  } else {
    ShowSysopNotice(text);
  }
}

}  // namespace

void StartEventLoop() {
  // A wait ends when its deadline comes, not up to the kernel's default 50 µs later: the
  // program wakes about once a second, so the precision costs nothing.
  prctl(PR_SET_TIMERSLACK, 1UL);
  InstallSignalHandlers();
  SetEventWaits({LoopWait, LoopRelease, LoopNotice});
}

void WaitInNextRelease(WaitClock::time_point deadline) {
  release_deadline = deadline;
  release_waits = true;
}

void WaitUntil(WaitClock::time_point deadline) {
  do {
    WaitOnce(Guarded(deadline), HeldInput::Ignored, false);
  } while (WaitClock::now() < deadline);
}

void SetWaitGuard(WaitGuard wait_guard) {
  guard = wait_guard;
}

void ResetEventLoop() {
  release_deadline = NoDeadline;
  release_waits = false;
  guard = nullptr;
  exit_grace_end = NoDeadline;
  lines_given_up = false;
  SetEventWaits({});
}

}  // namespace platform
