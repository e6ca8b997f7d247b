#include "platform/pc/pc_services.h"

#include "platform/host/line/wait_sources.h"
#include "platform/pc/text_screen.h"

namespace platform {

void VideoService(Registers& registers) {
  TextScreen& screen = Screen();
  switch (registers.AH()) {
    case 0x00:  // set video mode
      screen.SetVideoMode(registers.AL());
      break;
    case 0x01:  // set cursor shape: CH start line (bit 5 hides it), CL end line
      screen.SetCursorShape(registers.CH(), registers.CL());
      break;
    case 0x03:  // read cursor position (0-based) and shape
      registers.DX =
          static_cast<std::uint16_t>(((screen.CursorRow() - 1) << 8) | (screen.CursorColumn() - 1));
      registers.SetCH(screen.CursorStartLine());
      registers.SetCL(screen.CursorEndLine());
      break;
    case 0x0F:  // video mode, columns, page
      registers.SetAL(static_cast<std::uint8_t>(screen.VideoMode()));
      registers.SetAH(TextScreen::Columns);
      registers.SetBH(0);
      break;
    case 0x11:
      if (registers.AL() == 0x30) {  // font information of the 8x16 VGA font
        registers.CX = 16;
        registers.DX = static_cast<std::uint16_t>((registers.DX & 0xFF00) | (TextScreen::Rows - 1));
      }
      break;
    case 0x12:
      if (registers.BL() == 0x10) {  // EGA information: colour display, 256K
        registers.SetBH(0);
        registers.SetBL(3);
      }
      break;
    default:
      break;
  }
}

void EquipmentService(Registers& registers) {
  registers.AX = 0x0020;  // initial video mode 80x25 colour
}

void SystemService(Registers& registers) {
  // No DESQview on this PC; its pause still gives up the time slice like every release does.
  if (registers.AX == 0x1000) ReleaseTimeSlice();
}

void DosService(Registers& registers) {
  switch (registers.AH()) {
    case 0x2B:  // set date: refused, which is also the answer to DESQview's version query
      registers.SetAL(0xFF);
      break;
    case 0x30:  // DOS version 6.22: AL major, AH minor
      registers.AX = 0x1606;
      registers.BX = 0;
      registers.CX = 0;
      break;
    case 0x33:
      if (registers.AL() == 0x06) {  // true version 6.22: BL major, BH minor
        registers.BX = 0x1606;
        registers.DX = 0;
      }
      break;
    default:
      break;
  }
}

void DosIdleService(Registers& registers) {
  (void)registers;
  ReleaseTimeSlice();
}

void MultiplexService(Registers& registers) {
  switch (registers.AX) {
    case 0x1600:  // Windows enhanced-mode check: not running
      registers.SetAL(0x00);
      break;
    case 0x1680:  // release the time slice: done
      ReleaseTimeSlice();
      registers.SetAL(0x00);
      break;
    default:
      break;
  }
}

}  // namespace platform
