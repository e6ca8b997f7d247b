#include "door/output.h"

#include <algorithm>
#include <charconv>

#include "door/caller_line.h"
#include "door/door_state.h"
#include "platform/pc/text_screen.h"
#include "serial/port.h"

namespace door {

DoorOutputStream DoorOutput;

namespace {

using shared::Text;

// ANSI colour codes of the PC's base colours, in the PC's order.
constexpr std::uint16_t kForegroundCode[8] = {30, 34, 32, 36, 31, 35, 33, 37};
constexpr std::uint16_t kBackgroundCode[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// Foreground classes: N normal, B bright, K blinking, X blinking and bright.
int ForegroundClass(std::uint8_t foreground) {
  return foreground / 8;
}

// The SGR parameters that lead the new foreground's code, by the class of the new foreground
// (row) and of the current one (column). A prefix starting with "0;" resets every attribute.
constexpr std::string_view kPrefix[4][4] = {
    {"", "0;", "0;", "0;"},
    {"1;", "", "0;1;", "0;1;"},
    {"5;", "0;5;", "", "0;5;"},
    {"1;5;", "5;", "1;", ""},
};

std::string_view Prefix(std::uint8_t new_foreground) {
  return kPrefix[ForegroundClass(new_foreground)][ForegroundClass(Door.CurrentForeground)];
}

bool IsResetPrefix(std::string_view prefix) {
  return prefix.starts_with('0');  // only "0;" and the prefixes it leads start with 0
}

// A text composed on the stack (a line with its end, a colour or cursor sequence): what a Text
// of the same parts would hold, cut to 255 characters, without allocating at every colour.
class ComposedText {
 public:
  ComposedText& operator<<(std::string_view part) {
    const std::size_t taken = std::min(part.size(), Text::Capacity - size_);
    std::copy_n(part.data(), taken, bytes_ + size_);
    size_ += taken;
    return *this;
  }
  ComposedText& operator<<(unsigned number) {
    char digits[10];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
  operator std::string_view() const { return {bytes_, size_}; }  // NOLINT

 private:
  char bytes_[Text::Capacity];
  std::size_t size_ = 0;
};

unsigned ForegroundCode(std::uint8_t foreground) {
  return kForegroundCode[foreground % 8];
}

unsigned BackgroundCode(std::uint8_t background) {
  return kBackgroundCode[background];
}

constexpr std::string_view kCsi = "\x1b[";  // what starts a colour or cursor sequence
constexpr std::string_view kSgrEnd = "m";

constexpr std::string_view kResetSgr = "\x1b[0m";
constexpr std::string_view kLocalOffText = "Local screen mode turned off.";

// With the local screen off a text only moves the cursor along its row.
void AdvanceLocalCursor(std::size_t length) {
  platform::TextScreen& screen = platform::Screen();
  screen.GotoXY(screen.WhereX() + static_cast<int>(length), screen.WhereY());
}

void ShowLocalOffBanner() {
  platform::TextScreen& screen = platform::Screen();
  screen.GotoXY((80 - static_cast<int>(ProgramTitle.size())) / 2, 10);
  screen.Write(ProgramTitle);
  screen.GotoXY(26, 12);
  screen.Write(kLocalOffText);
  screen.GotoXY(1, 1);
}

// A text as the program holds it: cut to its 255 characters, without copying it.
std::string_view CutToText(std::string_view text) {
  return text.substr(0, Text::Capacity);
}

}  // namespace

void DoorSendRaw(std::string_view text) {
  const std::string_view bytes = CutToText(text);
  if (!serial::PortCarrier()) DoorCarrierLost();
  for (char byte : bytes) serial::PortSendByte(static_cast<std::uint8_t>(byte));
}

void DoorWrite(std::string_view text) {
  const std::string_view bytes = CutToText(text);
  if (!Door.LocalMode) DoorSendRaw(bytes);
  if (Door.LocalScreenOff)
    AdvanceLocalCursor(bytes.size());
  else
    platform::Screen().Write(bytes);
}

void DoorWriteLine(std::string_view text) {
  const std::string_view bytes = CutToText(text);
  if (!Door.LocalMode) {
    // Joined before sending, so a text near 255 characters loses its LF, then its CR.
    ComposedText line;
    line << bytes << "\r\n";
    DoorSendRaw(line);
  }
  if (Door.LocalScreenOff)
    AdvanceLocalCursor(bytes.size());
  else
    platform::Screen().Write(bytes);
  platform::Screen().WriteLineEnd();
}

void DoorClearScreen() {
  if (!Door.LocalMode) DoorSendRaw("\x1b[2J");
  if (Door.LocalScreenOff) {
    SetLocalForeground(Door.StatusForeground);
    SetLocalBackground(Door.StatusBackground);
  }
  platform::Screen().ClearWindow();
  if (Door.LocalScreenOff) ShowLocalOffBanner();
}

void DoorClearToEol() {
  if (!Door.LocalMode) DoorSendRaw("\x1b[K");
  platform::Screen().ClearToEndOfLine();
}

void DoorGotoXY(std::uint8_t column, std::uint8_t row) {
  platform::Screen().GotoXY(column, row);
  if (!Door.LocalMode) {
    ComposedText move;
    move << kCsi << row << ";" << column << "f";
    DoorSendRaw(move);
  }
}

void DoorSetForeground(std::uint8_t foreground) {
  if (foreground > shared::MaxForeground || foreground == Door.CurrentForeground) return;
  if (!Door.LocalScreenOff) SetLocalForeground(foreground);
  if (!Door.LocalMode) {
    if (foreground == 7 && Door.CurrentBackground == 0) {
      DoorSendRaw(kResetSgr);
    } else {
      std::string_view prefix = Prefix(foreground);
      ComposedText sgr;
      sgr << kCsi << prefix << ForegroundCode(foreground);
      // A reset also clears the background, which then has to be sent again.
      if (IsResetPrefix(prefix) && Door.CurrentBackground != 0)
        sgr << ";" << BackgroundCode(Door.CurrentBackground);
      DoorSendRaw(sgr << kSgrEnd);
    }
  }
  Door.CurrentForeground = foreground;
}

void DoorSetBackground(std::uint8_t background) {
  if (background > shared::MaxBackground || background == Door.CurrentBackground) return;
  if (!Door.LocalScreenOff) SetLocalBackground(background);
  Door.CurrentBackground = background;
  if (!Door.LocalMode) {
    if (Door.CurrentForeground == 7 && background == 0) {
      DoorSendRaw(kResetSgr);
    } else {
      ComposedText sgr;
      DoorSendRaw(sgr << kCsi << BackgroundCode(background) << kSgrEnd);
    }
  }
}

void DoorSetColour(std::uint8_t foreground, std::uint8_t background) {
  if (foreground > shared::MaxForeground || background > shared::MaxBackground) return;
  bool foreground_differs = foreground != Door.CurrentForeground;
  bool background_differs = background != Door.CurrentBackground;
  if (!foreground_differs && !background_differs) return;
  if (!foreground_differs) return DoorSetBackground(background);
  if (!background_differs) return DoorSetForeground(foreground);
  if (!Door.LocalScreenOff) {
    SetLocalForeground(foreground);
    SetLocalBackground(background);
  }
  if (!Door.LocalMode) {
    if (foreground == 7 && background == 0) {
      DoorSendRaw(kResetSgr);
    } else {
      std::string_view prefix = Prefix(foreground);
      ComposedText sgr;
      sgr << kCsi << prefix << ForegroundCode(foreground);
      if (!IsResetPrefix(prefix) || background != 0) sgr << ";" << BackgroundCode(background);
      DoorSendRaw(sgr << kSgrEnd);
    }
  }
  Door.CurrentForeground = foreground;
  Door.CurrentBackground = background;
}

void SetLocalForeground(std::uint16_t colour) {
  if (Door.LocalColour) {
    platform::TextScreen& screen = platform::Screen();
    std::uint8_t foreground = colour >= 16 ? static_cast<std::uint8_t>(0x80 | (colour % 16))
                                           : static_cast<std::uint8_t>(colour & 0x0F);
    screen.SetAttribute(static_cast<std::uint8_t>((screen.Attribute() & 0x70) | foreground));
  }
  Door.LocalForeground = colour;
}

void SetLocalBackground(std::uint16_t colour) {
  if (Door.LocalColour) {
    platform::TextScreen& screen = platform::Screen();
    screen.SetAttribute(
        static_cast<std::uint8_t>((screen.Attribute() & 0x8F) | ((colour % 8) << 4)));
  }
  Door.LocalBackground = colour;
}

void LocalWrite(std::string_view text) {
  platform::Screen().Write(CutToText(text));
}

void LocalWriteLine(std::string_view text) {
  LocalWrite(text);
  platform::Screen().WriteLineEnd();
}

void DoorOutputStream::Open() {
  used_ = 0;
}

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
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
}

void DoorOutputStream::WriteLine() {
  *this << std::string_view("\r\n");
}

void DoorOutputStream::Put(char c) {
  if (used_ == sizeof buffer_) Flush();
  buffer_[used_++] = c;
}

void DoorOutputStream::Flush() {
  for (std::size_t i = 0; i < used_; ++i) DoorWrite(std::string_view(&buffer_[i], 1));
  used_ = 0;
}

}  // namespace door
