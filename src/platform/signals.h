#pragma once
// Linux ends mapped onto the program's exit path: SIGINT is the break key (exit code 255),
// SIGHUP a lost carrier, SIGTERM an orderly end. Handlers only record the signal; the
// program acts on it at its next poll.

namespace platform {

void InstallSignalHandlers();

// Ends the program through its exit path when SIGINT or SIGTERM arrived.
void CheckSignals();

// True once SIGHUP arrived: the caller hung up.
bool HangupSignalled();

}  // namespace platform
