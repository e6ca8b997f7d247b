#pragma once
// What a terminal smaller than the 80x25 screen shows of it: its last row shows the first row
// below the text window (the status line with the caller's name and the time left), the rows
// above show as much of the rows down to the window's bottom as fit, moved along so that the
// cursor's row stays in sight. A row wider than the terminal has its longest runs of blanks
// shortened until it fits, and is cut only when that is not enough.

#include <cstdint>
#include <string_view>

#include "platform/pc/text_screen.h"

namespace platform {

class ScreenView {
 public:
  // The terminal's size; a size of 80x25 or more needs no view.
  void SetTerminalSize(int columns, int rows);  // composed afresh at the next Compose
  bool Needed() const { return columns_ < TextScreen::Columns || rows_ < TextScreen::Rows; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

  // The view of the screen as it stands, in the top left corner of a screen of its own, with
  // the screen's cursor and beeps; `notice`, when not empty, stands in its last row instead.
  const TextScreen& Compose(const TextScreen& screen, std::string_view notice);

 private:
  void ComposeRow(const TextScreen& screen, int row, int view_row, bool cursor_row);

  TextScreen view_;
  int columns_ = TextScreen::Columns, rows_ = TextScreen::Rows;
  int first_row_ = 1;          // the screen's row in the view's first row
  std::uint64_t changes_ = 0;  // the screen's change count the view was composed from
  std::uint64_t beeps_ = 0;
  bool noticed_ = false;
  int cursor_column_ = 1;  // where the cursor's cell went in its row
};

}  // namespace platform
