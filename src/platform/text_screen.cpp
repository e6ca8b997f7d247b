/*
 * Keeps a text screen's state without its text: written bytes and line ends only raise changes_,
 * and Screen() hands out the one shared instance, created on first use.
 */
#include "platform/text_screen.h"

namespace platform {

// Placeholder model: keeps the cursor and window only.
void TextScreen::Write(std::string_view bytes) { changes_ += bytes.size(); }
void TextScreen::WriteLineEnd() { ++changes_; }
void TextScreen::SetWindow(int left, int top, int right, int bottom) {
  left_ = left, top_ = top, right_ = right, bottom_ = bottom;
  cursor_column_ = left, cursor_row_ = top;
}
// Column and row count from 1 inside the window: with left_ at 5, column 1 gives 5 + 1 - 1 = 5.
void TextScreen::GotoXY(int column, int row) {
  cursor_column_ = left_ + column - 1;
  cursor_row_ = top_ + row - 1;
}
void TextScreen::ClearWindow() { GotoXY(1, 1); }
void TextScreen::ClearToEndOfLine() {}
void TextScreen::SetCursorShape(std::uint8_t start_line, std::uint8_t end_line) {
  cursor_start_ = start_line, cursor_end_ = end_line;
}
void TextScreen::SetVideoMode(std::uint16_t mode) { video_mode_ = mode; }
void TextScreen::LineFeed() {}
void TextScreen::ScrollWindowUp() {}

TextScreen& Screen() {
  static TextScreen screen;
  return screen;
}

}  // namespace platform
