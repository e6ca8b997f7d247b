#pragma once
// Linux ends mapped onto the program's exit path: SIGINT is the break key (exit code 255),
// SIGHUP a lost carrier, SIGTERM an orderly end (exit code 0). Handlers only record the signal
// and wake the event loop, which acts on it at once.

namespace platform {

// Installs the handlers; writing to a closed connection then fails with EPIPE instead of
// killing the program.
void InstallSignalHandlers();

// Acts on the signals recorded. SIGINT and SIGTERM end the program through its exit path; a
// hang-up drops the carrier of every open channel (whose carrier check then ends the session),
// or ends the program when there is no caller's channel. Once the exit path runs, SIGINT and
// SIGTERM only end the caller's grace (SignalledOnTheWayOut), so that the exit path completes.
void CheckSignals();

// True once after SIGINT or SIGTERM came while the exit path ran.
bool SignalledOnTheWayOut();

// Readable once a signal has come: the event loop watches it, and takes what woke it with
// TakeSignalWakeUps before it acts on the signals.
int SignalDescriptor();
void TakeSignalWakeUps();

// Forgets every signal recorded so far (a new session; tests).
void ResetSignals();

}  // namespace platform
