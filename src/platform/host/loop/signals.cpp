#include "platform/host/loop/signals.h"

#include <csignal>

#include "platform/dos/runtime.h"

namespace platform {
namespace {

volatile std::sig_atomic_t interrupt_signalled = 0;
volatile std::sig_atomic_t terminate_signalled = 0;
volatile std::sig_atomic_t hangup_signalled = 0;
// Set once a carrier check has asked about a hang-up: from then on the carrier check, not
// CheckSignals, ends the session when the line hangs up.
bool carrier_watched = false;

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
}

void Handle(int signal_number) {
  struct sigaction action {};
  action.sa_handler = RecordSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  Handle(SIGINT);
  Handle(SIGTERM);
  Handle(SIGHUP);
  std::signal(SIGPIPE, SIG_IGN);
  // A file that outgrows the size limit is a failed write (a full disk), not a dead door.
  std::signal(SIGXFSZ, SIG_IGN);
}

void CheckSignals() {
  if (interrupt_signalled != 0) {
    interrupt_signalled = 0;
    Halt(BreakExitCode);
  }
  if (terminate_signalled != 0) {
    terminate_signalled = 0;
    Halt(0);
  }
  if (hangup_signalled != 0 && !carrier_watched) Halt(0);
}

bool HangupSignalled() {
  carrier_watched = true;
  return hangup_signalled != 0;
}

void ResetSignals() {
  interrupt_signalled = 0;
  terminate_signalled = 0;
  hangup_signalled = 0;
  carrier_watched = false;
}

}  // namespace platform
