/*
 * Saves the settings of the terminals on standard input and output, switches them to raw mode, and
 * restores them after the last flush.
 */
#include "platform/host/line/stdio_channel.h"

#include <unistd.h>

namespace platform {

bool MakeTerminalRaw(int fd, termios* previous) {
  termios settings{};
  if (!isatty(fd) || tcgetattr(fd, &settings) != 0) return false;
  if (previous != nullptr) *previous = settings;
  cfmakeraw(&settings);
  settings.c_cflag |= CREAD;
  // A read is satisfied by a single byte and no timer runs, so one key press is enough.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &settings) == 0;
}

StdioChannel::StdioChannel() : FdChannel(STDIN_FILENO, STDOUT_FILENO, false) {
  // Both are saved before either is changed: they are often the same terminal.
  termios settings{};
  // The descriptors 0 and 1 serve as indexes into saved_; an entry that is no terminal keeps Fd -1
  // and is skipped later.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO})
    if (isatty(fd) && tcgetattr(fd, &settings) == 0) saved_[fd] = {fd, settings};
  for (const SavedTerminal& saved : saved_)
    if (saved.Fd >= 0) MakeTerminalRaw(saved.Fd, nullptr);
}

StdioChannel::~StdioChannel() {
  // Must come before the restore, or the last output could meet the old output processing.
  FinalFlush();
  for (const SavedTerminal& saved : saved_)
    if (saved.Fd >= 0) tcsetattr(saved.Fd, TCSANOW, &saved.Settings);
}

}  // namespace platform
