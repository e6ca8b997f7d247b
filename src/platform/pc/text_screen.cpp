#include "platform/pc/text_screen.h"

namespace platform {

void TextScreen::Write(std::string_view bytes) {
  for (char byte : bytes) {
    switch (static_cast<std::uint8_t>(byte)) {
      case '\r':
        cursor_column_ = left_;
        break;
      case '\n':
        LineFeed();
        break;
      case '\b':
        if (cursor_column_ > left_) --cursor_column_;
        break;
      case '\a':
        ++beeps_;
        break;
      default:
        cells_[cursor_row_ - 1][cursor_column_ - 1] =
            Cell{static_cast<std::uint8_t>(byte), attribute_};
        // As on the PC, the cursor moves to the next row as soon as the last column is written.
        if (++cursor_column_ > right_) {
          cursor_column_ = left_;
          LineFeed();
        }
        break;
    }
  }
  ++changes_;
}

void TextScreen::WriteLineEnd() {
  Write("\r\n");
}

void TextScreen::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > Columns || bottom > Rows || left > right || top > bottom)
    return;
  left_ = left, top_ = top, right_ = right, bottom_ = bottom;
  cursor_column_ = left, cursor_row_ = top;
  ++changes_;
}

void TextScreen::GotoXY(int column, int row) {
  int absolute_column = left_ + column - 1;
  int absolute_row = top_ + row - 1;
  if (column < 1 || row < 1 || absolute_column > right_ || absolute_row > bottom_) return;
  cursor_column_ = absolute_column;
  cursor_row_ = absolute_row;
  ++changes_;
}

void TextScreen::ClearWindow() {
  for (int row = top_; row <= bottom_; ++row) ClearCells(row, left_, right_);
  cursor_column_ = left_, cursor_row_ = top_;
  ++changes_;
}

void TextScreen::ClearToEndOfLine() {
  ClearCells(cursor_row_, cursor_column_, right_);
  ++changes_;
}

void TextScreen::SetCursorShape(std::uint8_t start_line, std::uint8_t end_line) {
  cursor_start_ = start_line, cursor_end_ = end_line;
  ++changes_;
}

void TextScreen::SetVideoMode(std::uint16_t mode) {
  // Setting a mode clears the screen and resets the window, as the BIOS does.
  video_mode_ = mode;
  attribute_ = 0x07;
  left_ = 1, top_ = 1, right_ = Columns, bottom_ = Rows;
  ClearWindow();
}

void TextScreen::LineFeed() {
  if (cursor_row_ < bottom_)
    ++cursor_row_;
  else
    ScrollWindowUp();
}

void TextScreen::ScrollWindowUp() {
  for (int row = top_; row < bottom_; ++row)
    for (int column = left_; column <= right_; ++column)
      cells_[row - 1][column - 1] = cells_[row][column - 1];
  ClearCells(bottom_, left_, right_);
}

void TextScreen::ClearCells(int row, int first_column, int last_column) {
  for (int column = first_column; column <= last_column; ++column)
    cells_[row - 1][column - 1] = Cell{' ', attribute_};
}

TextScreen& Screen() {
  static TextScreen screen;
  return screen;
}

}  // namespace platform
