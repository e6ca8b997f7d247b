/*
 * Turns Linux signals into flags that ordinary code acts on later. The handler sets a flag and
 * writes to a pipe, whose read end SignalDescriptor gives to the event loop's poll. CheckSignals
 * then reads the flags outside the handler, where channels can be hung up and Halt called. The
 * flags carry the meaning; the pipe only wakes.
 */
#include "platform/host/loop/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

#include "platform/dos/runtime.h"
#include "platform/host/line/channel.h"

namespace platform {
namespace {

volatile std::sig_atomic_t interrupt_signalled = 0;
volatile std::sig_atomic_t terminate_signalled = 0;
volatile std::sig_atomic_t hangup_signalled = 0;
// A pipe the handlers write a byte into, so that a wait in poll(2) wakes for the signal even
// when it arrives just before the wait begins.
int wake_pipe[2] = {-1, -1};

bool signalled_on_the_way_out = false;

constexpr std::uint16_t BreakExitCode = 255;

void RecordSignal(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      interrupt_signalled = 1;
      break;
    case SIGTERM:
      terminate_signalled = 1;
      break;
    case SIGHUP:
      hangup_signalled = 1;
      break;
    default:
      break;
  }
  // The handler can interrupt code between a failed call and its look at errno, so the write must
  // leave errno unchanged. A full pipe just drops the byte: it does not block, and the bytes
  // already in it wake the poll.
  int saved_errno = errno;
  if (wake_pipe[1] >= 0) (void)!write(wake_pipe[1], "", 1);
  errno = saved_errno;
}

void Handle(int signal_number) {
  struct sigaction action {};
  action.sa_handler = RecordSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

void OpenWakePipe() {
  if (wake_pipe[0] >= 0) return;
  if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
}

void EmptyWakePipe() {
  char scrap[64];
  if (wake_pipe[0] >= 0)
    while (read(wake_pipe[0], scrap, sizeof scrap) > 0) {
    }
}

}  // namespace

void InstallSignalHandlers() {
  OpenWakePipe();
  Handle(SIGINT);
  Handle(SIGTERM);
  Handle(SIGHUP);
  std::signal(SIGPIPE, SIG_IGN);
  // A file that outgrows the size limit is a failed write (a full disk), not a dead door.
  std::signal(SIGXFSZ, SIG_IGN);
}

void CheckSignals() {
  if (interrupt_signalled == 0 && terminate_signalled == 0 && hangup_signalled == 0) return;
  std::span<Channel* const> channels = OpenComChannels();
  if (hangup_signalled != 0) {
    // The flag is not cleared here, so each later check hangs up the channels open by then, until
    // ResetSignals.
    for (Channel* channel : channels) channel->Hangup();
    if (channels.empty() && !Runtime.ExitChainRunning) Halt(0);
  }
  if (interrupt_signalled == 0 && terminate_signalled == 0) return;
  if (Runtime.ExitChainRunning) {
    interrupt_signalled = 0;
    terminate_signalled = 0;
    signalled_on_the_way_out = true;
    return;
  }
  if (interrupt_signalled != 0) {
    // Cleared before Halt, since a check during the exit path would otherwise take this same
    // signal for a second one and cut the caller's grace short.
    interrupt_signalled = 0;
    Halt(BreakExitCode);
  }
  terminate_signalled = 0;
  Halt(0);
}

bool SignalledOnTheWayOut() {
  return std::exchange(signalled_on_the_way_out, false);
}

int SignalDescriptor() {
  return wake_pipe[0];
}

void TakeSignalWakeUps() {
  EmptyWakePipe();
}

void ResetSignals() {
  interrupt_signalled = 0;
  terminate_signalled = 0;
  hangup_signalled = 0;
  signalled_on_the_way_out = false;
  EmptyWakePipe();
}

}  // namespace platform
