#pragma once
// The PC text screen as a model: 80x25 cells of a code page 437 byte and an attribute, a
// window, a cursor and the current attribute. The door writes into the model; a mirror shows
// it on the sysop's terminal when there is one. Positions are 1-based.

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

class TextScreen {
 public:
  static constexpr int Columns = 80;
  static constexpr int Rows = 25;

  struct Cell {
    std::uint8_t Char = ' ';
    std::uint8_t Attr = 0x07;
    bool operator==(const Cell&) const = default;
  };

  // Writes bytes at the cursor in the current attribute. CR goes to the window's first column,
  // LF to the next row (scrolling the window up on its last row), BS one column left (not past
  // the window's left edge), BEL beeps; every other byte is a glyph. Writing past the window's
  // right edge wraps to the next row.
  void Write(std::string_view bytes);
  // CR and LF.
  void WriteLineEnd();

  // Sets the window in absolute coordinates and puts the cursor at its top left. A window that
  // does not fit the screen is ignored.
  void SetWindow(int left, int top, int right, int bottom);
  int WindowLeft() const { return left_; }
  int WindowTop() const { return top_; }
  int WindowRight() const { return right_; }
  int WindowBottom() const { return bottom_; }

  // Cursor relative to the window; a position outside the window is ignored.
  void GotoXY(int column, int row);
  int WhereX() const { return cursor_column_ - left_ + 1; }
  int WhereY() const { return cursor_row_ - top_ + 1; }

  void ClearWindow();       // in the current attribute; cursor to the window's top left
  void ClearToEndOfLine();  // from the cursor to the window's right edge

  // Attribute: bits 0-3 foreground, 4-6 background, 7 blink.
  std::uint8_t Attribute() const { return attribute_; }
  void SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }

  // Cursor shape as the BIOS keeps it: start and end scan line; bit 5 of start hides it.
  void SetCursorShape(std::uint8_t start_line, std::uint8_t end_line);
  std::uint8_t CursorStartLine() const { return cursor_start_; }
  std::uint8_t CursorEndLine() const { return cursor_end_; }
  bool CursorHidden() const { return (cursor_start_ & 0x20) != 0; }

  std::uint16_t VideoMode() const { return video_mode_; }
  // Clears the screen, resets the window to the whole screen and the attribute to 07h.
  void SetVideoMode(std::uint16_t mode);

  // Absolute cell and cursor, for the mirror and for tests.
  const Cell& At(int column, int row) const { return cells_[row - 1][column - 1]; }
  int CursorColumn() const { return cursor_column_; }
  int CursorRow() const { return cursor_row_; }

  // Counts every change of cells, cursor or window, so that a mirror can tell whether it has to
  // draw; beeps are counted apart because they leave no trace in the cells.
  std::uint64_t ChangeCount() const { return changes_; }
  std::uint64_t BeepCount() const { return beeps_; }

 private:
  void LineFeed();
  void ScrollWindowUp();
  void ClearCells(int row, int first_column, int last_column);

  std::array<std::array<Cell, Columns>, Rows> cells_{};
  int left_ = 1, top_ = 1, right_ = Columns, bottom_ = Rows;
  int cursor_column_ = 1, cursor_row_ = 1;
  std::uint8_t attribute_ = 0x07;
  std::uint8_t cursor_start_ = 6, cursor_end_ = 7;
  std::uint16_t video_mode_ = 3;
  std::uint64_t changes_ = 0;
  std::uint64_t beeps_ = 0;
};

// The program's one local screen.
TextScreen& Screen();

}  // namespace platform
