#pragma once
// Linux ends mapped onto the program's exit path: SIGINT is the break key (exit code 255),
// SIGHUP a lost carrier, SIGTERM an orderly end (exit code 0). Handlers only record the
// signal; the program acts on it at its next idle wait.

namespace platform {

// Installs the handlers; writing to a closed connection then fails with EPIPE instead of
// killing the program.
void InstallSignalHandlers();

// Ends the program through its exit path when SIGINT or SIGTERM arrived, and on a hang-up
// that no carrier check is watching for (a session without a caller).
void CheckSignals();

// True once SIGHUP arrived: the caller hung up. Asked by the carrier checks.
bool HangupSignalled();

// Forgets every signal recorded so far (a new session; tests).
void ResetSignals();

}  // namespace platform
