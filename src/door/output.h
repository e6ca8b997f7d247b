#pragma once
// Console output: every text to the caller (bytes over the port, colours as ANSI sequences)
// and to the local screen, with the session's colour model.

#include <cstdint>
#include <string_view>

#include "shared/colour.h"
#include "shared/counted_string.h"

namespace door {

void DoorSendRaw(std::string_view text);
void DoorWrite(std::string_view text);
void DoorWriteLine(std::string_view text = {});
void DoorClearScreen();
void DoorClearToEol();
void DoorGotoXY(std::uint8_t column, std::uint8_t row);
void DoorSetForeground(std::uint8_t foreground);
void DoorSetBackground(std::uint8_t background);
void DoorSetColour(std::uint8_t foreground, std::uint8_t background);
void SetLocalForeground(std::uint16_t colour);
void SetLocalBackground(std::uint16_t colour);

// Texts for the sysop alone: the local screen only, in the current local attribute.
void LocalWrite(std::string_view text);
void LocalWriteLine(std::string_view text = {});

// The formatted text stream: characters collect in a 128-byte buffer that is handed, one
// character at a time, to DoorWrite when it is full and at the end of every write call.
class DoorOutputStream {
 public:
  void Open();  // empties the buffer
  DoorOutputStream& operator<<(char c);
  DoorOutputStream& operator<<(std::string_view text);
  DoorOutputStream& operator<<(long number);
  DoorOutputStream& operator<<(int number) { return *this << static_cast<long>(number); }
  void WriteLine();  // CR LF

 private:
  void Put(char c);
  void Flush();
  char buffer_[128] = {};
  std::size_t used_ = 0;
};
extern DoorOutputStream DoorOutput;

}  // namespace door
