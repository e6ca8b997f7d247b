#include "platform/host/console/terminal_mirror.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/line/code_page_437.h"

namespace platform {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI colour digits.
constexpr int kAnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kUnderlineCursor = "\x1b[3 q";  // blinking underline, as on a PC
constexpr std::string_view kDefaultCursor = "\x1b[0 q";
constexpr std::uint64_t kMaxBeepsPerUpdate = 4;  // a start-up error's two pairs
// Erasing a run costs a move, a colour and the erase itself; below these counts of changed
// blanks, painting them is shorter.
constexpr int kMinErasedToEnd = 4;
constexpr int kMinErasedInside = 10;
// The whole screen is cleared when that saves this many cells over drawing them.
constexpr int kMinClearSaving = 16;
constexpr int kMaxResentCells = 3;
constexpr int kMaxNextLines = 9;
constexpr int kWriteWaitMs = 1000;

using Cell = TextScreen::Cell;

// An erase leaves blanks in the current colours but without blink, so a blank cell that does
// not blink is one an erase can produce.
bool ErasedAs(const Cell& cell, std::uint8_t attribute) {
  return (cell.Char == ' ' || cell.Char == 0) && cell.Attr == attribute && (attribute & 0x80) == 0;
}

bool Erasable(const Cell& cell) {
  return ErasedAs(cell, cell.Attr);
}

// Bright foregrounds are the terminal's bright colours 90-97.
int ForegroundCode(std::uint8_t attribute) {
  return (attribute & 0x08 ? 90 : 30) + kAnsiDigit[attribute & 0x07];
}

int BackgroundCode(std::uint8_t attribute) {
  return 40 + kAnsiDigit[(attribute >> 4) & 0x07];
}

// The SGR sequence that turns one attribute into another, naming only the parts that differ.
std::string AttributeChangeSgr(std::uint8_t from, std::uint8_t to) {
  std::string sgr = "\x1b[";
  auto add = [&sgr](int code) {
    if (sgr.size() > 2) sgr += ';';
    sgr.append(std::to_string(code));
  };
  if (ForegroundCode(from) != ForegroundCode(to)) add(ForegroundCode(to));
  if (BackgroundCode(from) != BackgroundCode(to)) add(BackgroundCode(to));
  if ((from ^ to) & 0x80) add(to & 0x80 ? 5 : 25);
  return sgr + "m";
}

// A glyph of one byte that can be sent again over cells the terminal already shows.
bool PlainGlyph(const Cell& cell) {
  return cell.Char >= 0x20 && cell.Char < 0x7F;
}

}  // namespace

std::string AttributeSgr(std::uint8_t attribute) {
  std::string sgr = "\x1b[0;";
  sgr.append(std::to_string(ForegroundCode(attribute)))
      .append(";")
      .append(std::to_string(BackgroundCode(attribute)));
  if (attribute & 0x80) sgr += ";5";
  return sgr + "m";
}

void TerminalMirror::BeginDrawing(std::string& out) {
  if (cursor_hidden_) return;
  out += kHideCursor;  // no cursor flickering across the screen while it is drawn
  cursor_hidden_ = true;
}

void TerminalMirror::SetAttribute(std::uint8_t attribute, std::string& out) {
  if (attribute == terminal_attribute_) return;
  out += terminal_attribute_ < 0
             ? AttributeSgr(attribute)
             : AttributeChangeSgr(static_cast<std::uint8_t>(terminal_attribute_), attribute);
  terminal_attribute_ = attribute;
}

void TerminalMirror::MoveTo(int column, int row, std::string& out) {
  if (column == terminal_column_ && row == terminal_row_) return;
  if (row == terminal_row_ && terminal_column_ != 0 && column > terminal_column_) {
    int gap = column - terminal_column_;
    const Row& shown = shown_[row - 1];
    // A few cells already shown in the current colours are cheaper sent again than skipped.
    bool resend = gap <= kMaxResentCells;
    for (int c = terminal_column_; resend && c < column; ++c)
      resend = PlainGlyph(shown[c - 1]) && shown[c - 1].Attr == terminal_attribute_;
    if (resend) {
      for (int c = terminal_column_; c < column; ++c) out += static_cast<char>(shown[c - 1].Char);
    } else {
      out += "\x1b[" + (gap > 1 ? std::to_string(gap) : std::string()) + "C";
    }
  } else if (column == 1 && terminal_column_ != 0 && row > terminal_row_ &&
             row - terminal_row_ <= kMaxNextLines) {
    // To the start of a later row: shorter than a position, and it never scrolls.
    int rows = row - terminal_row_;
    out += "\x1b[" + (rows > 1 ? std::to_string(rows) : std::string()) + "E";
  } else {
    out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  }
  terminal_column_ = column, terminal_row_ = row;
}

void TerminalMirror::ClearScreen(const TextScreen& screen, std::uint8_t attribute,
                                 std::string& out) {
  BeginDrawing(out);
  SetAttribute(attribute, out);
  out += "\x1b[H\x1b[J";  // home, then erase to the end of the screen
  terminal_column_ = terminal_row_ = 1;
  for (int row = 1; row <= TextScreen::Rows; ++row) {
    for (int column = 1; column <= TextScreen::Columns; ++column) {
      const Cell& cell = screen.At(column, row);
      shown_[row - 1][column - 1] = ErasedAs(cell, attribute) ? cell : Cell{' ', attribute};
    }
  }
}

bool TerminalMirror::RowShown(const TextScreen& screen, int row) const {
  static_assert(sizeof(Cell) == 2, "a row's cells lie side by side");
  return std::memcmp(&screen.At(1, row), shown_[row - 1].data(),
                     static_cast<std::size_t>(columns_) * sizeof(Cell)) == 0;
}

int TerminalMirror::StaleCells(const TextScreen& screen, int limit) const {
  int stale = 0;
  for (int row = 1; row <= rows_ && stale <= limit; ++row) {
    if (RowShown(screen, row)) continue;
    for (int column = 1; column <= columns_; ++column)
      stale += screen.At(column, row) != shown_[row - 1][column - 1] ? 1 : 0;
  }
  return stale;
}

// Clears the whole screen when the blanks it leaves save more cells than it makes to be drawn
// again. The first update leaves alone what the terminal shows beyond the screen's cells.
void TerminalMirror::ClearWhenCheaper(const TextScreen& screen, std::string& out) {
  if (!drawn_) return;
  // A clear saves at most the cells that changed; the status line's clock changes one or two,
  // so most updates need not weigh a clear at all.
  if (StaleCells(screen, kMinClearSaving) <= kMinClearSaving) return;
  std::array<int, 256> gained{}, kept{};
  int kept_total = 0;
  for (int row = 1; row <= rows_; ++row) {
    for (int column = 1; column <= columns_; ++column) {
      const Cell& cell = screen.At(column, row);
      bool stale = cell != shown_[row - 1][column - 1];
      kept_total += stale ? 0 : 1;
      if (Erasable(cell)) ++(stale ? gained : kept)[cell.Attr];
    }
  }
  int best_attribute = 0;
  int best_saving = kMinClearSaving;
  for (int attribute = 0; attribute < 256; ++attribute) {
    // Cells that become blanks for free, less the cells shown now that have to be drawn again.
    int saving = gained[attribute] - (kept_total - kept[attribute]);
    if (saving > best_saving) best_attribute = attribute, best_saving = saving;
  }
  if (best_saving > kMinClearSaving)
    ClearScreen(screen, static_cast<std::uint8_t>(best_attribute), out);
}

void TerminalMirror::PaintCell(const TextScreen& screen, int column, int row, std::string& out) {
  const Cell& cell = screen.At(column, row);
  BeginDrawing(out);
  MoveTo(column, row, out);
  SetAttribute(cell.Attr, out);
  AppendGlyphUtf8(out, cell.Char);
  shown_[row - 1][column - 1] = cell;
  // After the last column the terminal's cursor waits to wrap; place it afresh.
  terminal_column_ = column < columns_ ? column + 1 : 0;
}

void TerminalMirror::EraseCells(const TextScreen& screen, int row, int first_column,
                                int last_column, std::string& out) {
  BeginDrawing(out);
  MoveTo(first_column, row, out);
  SetAttribute(screen.At(first_column, row).Attr, out);
  if (last_column == columns_) {
    out += "\x1b[K";
  } else {
    out += "\x1b[" + std::to_string(last_column - first_column + 1) + "X";
  }
  for (int column = first_column; column <= last_column; ++column)
    shown_[row - 1][column - 1] = screen.At(column, row);
}

// Draws a row's changed cells; a run of changed blanks of one colour is erased when that is
// shorter than painting it.
void TerminalMirror::DrawRow(const TextScreen& screen, int row, std::string& out) {
  if (drawn_ && RowShown(screen, row)) return;
  const Row& shown = shown_[row - 1];
  for (int column = 1; column <= columns_; ++column) {
    const Cell& cell = screen.At(column, row);
    if (drawn_ && cell == shown[column - 1]) continue;
    int run_end = column, stale = 0;
    for (; run_end <= columns_; ++run_end) {
      const Cell& next = screen.At(run_end, row);
      if (!ErasedAs(next, cell.Attr)) break;
      stale += drawn_ && next == shown[run_end - 1] ? 0 : 1;
    }
    --run_end;
    int needed = run_end == columns_ ? kMinErasedToEnd : kMinErasedInside;
    if (stale >= needed) {
      EraseCells(screen, row, column, run_end, out);
      column = run_end;
    } else {
      PaintCell(screen, column, row, out);
    }
  }
}

std::string TerminalMirror::Update(const TextScreen& screen) {
  if (drawn_ && screen.ChangeCount() == changes_ && screen.BeepCount() == beeps_) return {};
  std::string out;
  if (!drawn_) {
    out += kUnderlineCursor;
    terminal_column_ = terminal_row_ = 0;
    terminal_attribute_ = -1;
    cursor_hidden_ = false;
  }
  ClearWhenCheaper(screen, out);
  for (int row = 1; row <= rows_; ++row) DrawRow(screen, row, out);
  // Beeps rung before the first drawing (a start-up error's) ring with it.
  out.append(std::min(screen.BeepCount() - beeps_, kMaxBeepsPerUpdate), '\a');
  MoveTo(screen.CursorColumn(), screen.CursorRow(), out);
  if (screen.CursorHidden() != cursor_hidden_ || !drawn_) {
    out += screen.CursorHidden() ? kHideCursor : kShowCursor;
    cursor_hidden_ = screen.CursorHidden();
  }
  drawn_ = true;
  changes_ = screen.ChangeCount();
  beeps_ = screen.BeepCount();
  return out;
}

void TerminalMirror::SetArea(int columns, int rows) {
  columns_ = std::clamp(columns, 1, TextScreen::Columns);
  rows_ = std::clamp(rows, 1, TextScreen::Rows);
  drawn_ = false;
}

std::string TerminalMirror::Release(int terminal_rows) {
  if (!drawn_) return {};
  drawn_ = false;
  std::string out = "\x1b[0m" + std::string(kDefaultCursor) + std::string(kShowCursor);
  // A line feed on the terminal's last row would scroll the top row of the screen away.
  if (terminal_rows > rows_) return out + "\x1b[" + std::to_string(rows_ + 1) + ";1H\x1b[J";
  return out + "\x1b[" + std::to_string(rows_) + ";1H\x1b[2K";
}

bool WriteToDescriptor(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out_fd{fd, POLLOUT, 0};
      int ready = poll(&out_fd, 1, kWriteWaitMs);
      // A signal (a resize, say) cuts the wait short; that is no failure of the terminal.
      if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
    }
    return false;
  }
  return true;
}

}  // namespace platform
