#include "platform/host/console/terminal_mirror.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/line/code_page_437.h"

namespace platform {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI colour digits.
constexpr int kAnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kUnderlineCursor = "\x1b[3 q";  // blinking underline, as on a PC
constexpr std::string_view kDefaultCursor = "\x1b[0 q";
constexpr std::uint64_t kMaxBeepsPerUpdate = 3;
constexpr int kWriteWaitMs = 1000;

}  // namespace

std::string AttributeSgr(std::uint8_t attribute) {
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  // Bright foregrounds are the terminal's bright colours 90-97.
  int foreground_code = (foreground & 0x08 ? 90 : 30) + kAnsiDigit[foreground & 0x07];
  std::string sgr = "\x1b[0;" + std::to_string(foreground_code) + ";" +
                    std::to_string(40 + kAnsiDigit[background]);
  if (attribute & 0x80) sgr += ";5";
  return sgr + "m";
}

void TerminalMirror::MoveTo(int column, int row, std::string& out) {
  if (column == terminal_column_ && row == terminal_row_) return;
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  terminal_column_ = column, terminal_row_ = row;
}

void TerminalMirror::DrawCells(const TextScreen& screen, std::string& out) {
  for (int row = 1; row <= TextScreen::Rows; ++row) {
    for (int column = 1; column <= TextScreen::Columns; ++column) {
      const TextScreen::Cell& cell = screen.At(column, row);
      TextScreen::Cell& shown = shown_[row - 1][column - 1];
      if (drawn_ && cell == shown) continue;
      if (!cursor_hidden_) {
        out += kHideCursor;  // no cursor flickering across the screen while it is drawn
        cursor_hidden_ = true;
      }
      MoveTo(column, row, out);
      if (cell.Attr != terminal_attribute_) {
        out += AttributeSgr(cell.Attr);
        terminal_attribute_ = cell.Attr;
      }
      AppendGlyphUtf8(out, cell.Char);
      shown = cell;
      // After the last column the terminal's cursor waits to wrap; place it afresh.
      terminal_column_ = column < TextScreen::Columns ? column + 1 : 0;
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
  DrawCells(screen, out);
  if (drawn_) out.append(std::min(screen.BeepCount() - beeps_, kMaxBeepsPerUpdate), '\a');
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

std::string TerminalMirror::Release(int terminal_rows) {
  if (!drawn_) return {};
  drawn_ = false;
  std::string out = "\x1b[0m" + std::string(kDefaultCursor) + std::string(kShowCursor);
  // A line feed on the terminal's last row would scroll the top row of the screen away.
  if (terminal_rows > TextScreen::Rows)
    return out + "\x1b[" + std::to_string(TextScreen::Rows + 1) + ";1H\x1b[J";
  return out + "\x1b[" + std::to_string(TextScreen::Rows) + ";1H\x1b[2K";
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
