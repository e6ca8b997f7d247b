#include "door/output.h"

#include "platform/text_screen.h"

namespace door {

DoorOutputStream DoorOutput;

// Placeholders: the local screen only.
void DoorSendRaw(std::string_view) {}
void DoorWrite(std::string_view text) { platform::Screen().Write(text); }
void DoorWriteLine(std::string_view text) {
  platform::Screen().Write(text);
  platform::Screen().WriteLineEnd();
}
void DoorClearScreen() { platform::Screen().ClearWindow(); }
void DoorClearToEol() { platform::Screen().ClearToEndOfLine(); }
void DoorGotoXY(std::uint8_t column, std::uint8_t row) { platform::Screen().GotoXY(column, row); }
void DoorSetForeground(std::uint8_t) {}
void DoorSetBackground(std::uint8_t) {}
void DoorSetColour(std::uint8_t, std::uint8_t) {}
void SetLocalForeground(std::uint16_t) {}
void SetLocalBackground(std::uint16_t) {}

void LocalWrite(std::string_view text) { platform::Screen().Write(text); }
void LocalWriteLine(std::string_view text) {
  platform::Screen().Write(text);
  platform::Screen().WriteLineEnd();
}

void DoorOutputStream::Open() { open_ = true; }
DoorOutputStream& DoorOutputStream::operator<<(char c) {
  Put(c);
  Flush();
  return *this;
}
DoorOutputStream& DoorOutputStream::operator<<(std::string_view text) {
  for (char c : text) Put(c);
  Flush();
  return *this;
}
DoorOutputStream& DoorOutputStream::operator<<(long number) {
  return *this << std::string_view(std::to_string(number));
}
void DoorOutputStream::WriteLine() { *this << std::string_view("\r\n"); }
void DoorOutputStream::Put(char c) {
  if (used_ == sizeof buffer_) Flush();
  buffer_[used_++] = c;
}
void DoorOutputStream::Flush() {
  for (std::size_t i = 0; i < used_; ++i) DoorWrite(std::string_view(&buffer_[i], 1));
  used_ = 0;
}

}  // namespace door
