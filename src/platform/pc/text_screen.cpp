#include "platform/pc/text_screen.h"

namespace platform {

void TextScreen::Write(std::string_view bytes) {
  // The cursor, the window's sides and the colour are held apart while the text is written:
  // each cell written could otherwise be any of them to the compiler.
  const int left = left_, right = right_;
  const std::uint8_t attribute = attribute_;
  int column = cursor_column_;
  Cell* row = cells_[cursor_row_ - 1].data();
  for (char byte : bytes) {
    switch (static_cast<std::uint8_t>(byte)) {
      case '\r':
        column = left;
        break;
      case '\n':
        LineFeed();
        row = cells_[cursor_row_ - 1].data();
        break;
      case '\b':
        if (column > left) --column;
        break;
      case '\a':
        ++beeps_;
        break;
      default:
        row[column - 1] = Cell{static_cast<std::uint8_t>(byte), attribute};
        // As on the PC, the cursor moves to the next row as soon as the last column is written.
        if (++column > right) {
          column = left;
          LineFeed();
          row = cells_[cursor_row_ - 1].data();
        }
        break;
    }
  }
  cursor_column_ = column;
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
