#pragma once
// Draws the local screen model on an ANSI terminal: glyphs of code page 437 as UTF-8, the
// attributes as SGR colours, the cursor's place and visibility, beeps as BEL. Each update
// sends only what changed since the last one; runs of blanks are erased (the terminal fills an
// erase with the current colours) rather than painted.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/text_screen.h"

namespace platform {

class TerminalMirror {
 public:
  // The bytes that bring the terminal from what was drawn last to the screen as it is now;
  // the first update draws every cell. Empty when nothing changed.
  std::string Update(const TextScreen& screen);

  // The bytes that hand the terminal back: attributes reset, the cursor shown in the
  // terminal's own shape at column 1 of a blank row, without scrolling, so that every row the
  // door drew above it stays on the screen. On a terminal taller than the screen (terminal_rows,
  // 0 when unknown) that row is the one below the drawn screen, with the rest of the terminal
  // below it cleared; otherwise it is the last row, the key legend's, which is cleared. Empty
  // when nothing was drawn; the next update draws everything again.
  std::string Release(int terminal_rows);

  // Forgets what the terminal shows, so that the next update draws every cell.
  void Invalidate() { drawn_ = false; }

  // Draws only the screen's first `columns` columns of its first `rows` rows (a terminal
  // smaller than the screen shows a view composed to fit there); at most the whole screen.
  // The next update draws every cell.
  void SetArea(int columns, int rows);

 private:
  using Row = std::array<TextScreen::Cell, TextScreen::Columns>;

  // The row's cells, as far as the area reaches, are the ones the terminal shows.
  bool RowShown(const TextScreen& screen, int row) const;
  // How many cells differ from what the terminal shows, counted until more than `limit`.
  int StaleCells(const TextScreen& screen, int limit) const;
  void ClearWhenCheaper(const TextScreen& screen, std::string& out);
  void ClearScreen(const TextScreen& screen, std::uint8_t attribute, std::string& out);
  void DrawRow(const TextScreen& screen, int row, std::string& out);
  void EraseCells(const TextScreen& screen, int row, int first_column, int last_column,
                  std::string& out);
  void PaintCell(const TextScreen& screen, int column, int row, std::string& out);
  void BeginDrawing(std::string& out);
  void SetAttribute(std::uint8_t attribute, std::string& out);
  void MoveTo(int column, int row, std::string& out);

  bool drawn_ = false;
  int columns_ = TextScreen::Columns, rows_ = TextScreen::Rows;
  std::array<Row, TextScreen::Rows> shown_{};
  std::uint64_t changes_ = 0;
  std::uint64_t beeps_ = 0;
  // The terminal's cursor and attribute as the bytes sent so far left them; 0 and -1 unknown.
  int terminal_column_ = 0, terminal_row_ = 0;
  int terminal_attribute_ = -1;
  bool cursor_hidden_ = false;
};

// The SGR sequence that selects a PC text attribute.
std::string AttributeSgr(std::uint8_t attribute);

// Writes every byte to the descriptor, waiting while it is full; false when it fails.
bool WriteToDescriptor(int fd, std::string_view bytes);

}  // namespace platform
