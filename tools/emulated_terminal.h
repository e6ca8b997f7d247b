#pragma once
// A terminal emulator (libvterm) of a given size, for tests and benchmarks that read back what a
// terminal shows for the bytes it was sent. Header only: a target that includes it links
// libvterm; the tools library itself does not.

#include <vterm.h>

#include <string_view>

namespace tools {

class EmulatedTerminal {
 public:
  EmulatedTerminal(int rows, int columns) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~EmulatedTerminal() { vterm_free(vt_); }
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // The cell at a row and column counted from 0.
  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }

  // The cursor's row and column, counted from 0.
  VTermPos Cursor() const {
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
    return cursor;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace tools
