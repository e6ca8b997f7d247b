/*
 * Polls the serial port without waiting for a byte; the carrier message bypasses the door's
 * output, so nothing goes to the lost caller.
 */
#include "door/caller_line.h"

#include "platform/dos/runtime.h"
#include "platform/pc/text_screen.h"
#include "serial/port.h"

namespace door {

std::optional<std::uint8_t> DoorRemoteKey() {
  if (serial::PortByteWaiting()) return serial::PortReceiveByte();
  return std::nullopt;
}

void DoorCarrierLost() {
  platform::TextScreen& screen = platform::Screen();
  screen.WriteLineEnd();
  screen.Write("Carrier Dropped, returning to BBS.");
  screen.WriteLineEnd();
  platform::Halt(0);
}

}  // namespace door
