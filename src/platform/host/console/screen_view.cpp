#include "platform/host/console/screen_view.h"

#include <algorithm>
#include <array>
#include <string>

namespace platform {
namespace {

constexpr std::uint8_t kNoticeAttribute = 0x1E;  // yellow on blue

using Cell = TextScreen::Cell;

bool Blank(const Cell& cell) {
  return cell.Char == ' ' || cell.Char == 0;
}

}  // namespace

void ScreenView::SetTerminalSize(int columns, int rows) {
  columns_ = std::clamp(columns, 1, TextScreen::Columns);
  rows_ = std::clamp(rows, 1, TextScreen::Rows);
  changes_ = 0;
}

// Copies one row into the view's row, shortening its longest blank runs (never below one
// blank) while it is wider than the view.
void ScreenView::ComposeRow(const TextScreen& screen, int row, int view_row, bool cursor_row) {
  std::array<bool, TextScreen::Columns + 1> kept{};
  int last = 0;  // the last column that is not blank
  for (int column = 1; column <= TextScreen::Columns; ++column) {
    kept[column] = true;
    if (!Blank(screen.At(column, row))) last = column;
  }
  for (int width = last; width > columns_; --width) {
    // The longest run of kept blanks inside the text; its last blank is dropped.
    int best_end = 0, best_length = 1, length = 0;
    for (int column = 1; column <= last; ++column) {
      if (!kept[column]) continue;
      length = Blank(screen.At(column, row)) ? length + 1 : 0;
      if (length > best_length) best_end = column, best_length = length;
    }
    if (best_end == 0) break;  // no run left to shorten: the row is cut
    kept[best_end] = false;
  }
  if (cursor_row) cursor_column_ = columns_;  // a cursor past the cut waits in the last column
  int view_column = 0;
  for (int column = 1; column <= TextScreen::Columns && view_column < columns_; ++column) {
    if (cursor_row && column == screen.CursorColumn()) cursor_column_ = view_column + 1;
    if (!kept[column]) continue;
    const Cell& cell = screen.At(column, row);
    view_.GotoXY(++view_column, view_row);
    view_.SetAttribute(cell.Attr);
    view_.Write(std::string_view(reinterpret_cast<const char*>(&cell.Char), 1));
  }
}

const TextScreen& ScreenView::Compose(const TextScreen& screen, std::string_view notice) {
  if (screen.ChangeCount() == changes_ && screen.BeepCount() == beeps_ &&
      notice.empty() == !noticed_)
    return view_;
  changes_ = screen.ChangeCount();
  noticed_ = !notice.empty();
  view_.SetWindow(1, 1, TextScreen::Columns, TextScreen::Rows);
  view_.SetAttribute(0x07);
  view_.ClearWindow();
  // The first row below the window takes the last row; the rows down to the window's bottom
  // share the others.
  // On a terminal of 25 rows or more every row has its own.
  int last_text_row = rows_ < TextScreen::Rows ? screen.WindowBottom() : TextScreen::Rows;
  bool status_row = last_text_row < TextScreen::Rows && rows_ > 1;
  int text_rows = rows_ - (status_row ? 1 : 0);
  int cursor_row = screen.CursorRow();
  if (cursor_row <= last_text_row) {
    if (cursor_row < first_row_) first_row_ = cursor_row;
    if (cursor_row >= first_row_ + text_rows) first_row_ = cursor_row - text_rows + 1;
  }
  first_row_ = std::clamp(first_row_, 1, std::max(1, last_text_row - text_rows + 1));

  int view_cursor_row = 0;
  cursor_column_ = 1;
  for (int view_row = 1; view_row <= text_rows; ++view_row) {
    int row = first_row_ + view_row - 1;
    if (row > last_text_row) break;
    ComposeRow(screen, row, view_row, row == cursor_row);
    if (row == cursor_row) view_cursor_row = view_row;
  }
  if (status_row) {
    ComposeRow(screen, last_text_row + 1, rows_, cursor_row == last_text_row + 1);
    if (cursor_row == last_text_row + 1) view_cursor_row = rows_;
  }
  if (!notice.empty()) {
    view_.GotoXY(1, rows_);
    view_.SetAttribute(kNoticeAttribute);
    view_.ClearToEndOfLine();
    view_.Write(notice.substr(0, static_cast<std::size_t>(columns_ - 1)));
  }

  for (; beeps_ < screen.BeepCount(); ++beeps_) view_.Write("\a");
  view_.SetCursorShape(screen.CursorStartLine(), screen.CursorEndLine());
  // A cursor outside the rows in sight waits in the view's last text row.
  view_.GotoXY(std::min(cursor_column_, columns_),
               view_cursor_row > 0 ? view_cursor_row : text_rows);
  return view_;
}

}  // namespace platform
