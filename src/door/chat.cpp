/*
 * Runs one key loop for both sides of the chat, echoing each key in the colour of its sender. The
 * loop remembers the current word and its starting column, so that a line passing kWrapColumn can
 * carry the word down. ChatNewLine alternates between rows 19 to 21 and rows 22 to 24, clearing
 * each half on entry.
 */
#include "door/chat.h"

#include <string>

#include "door/door_state.h"
#include "door/input.h"
#include "door/output.h"
#include "platform/pc/text_screen.h"

namespace door {
namespace {

constexpr std::string_view kPromptMark = "\xAF";  // the PC's right-pointing double angle
constexpr std::string_view kChatBanner = " The SYSOP wants to chat with you.       [ESC] to exit.";
constexpr std::uint8_t kLocalKeyColour = 11;   // light cyan
constexpr std::uint8_t kRemoteKeyColour = 14;  // yellow
constexpr int kWrapColumn = 75;

int LocalRow() {
  return platform::Screen().WhereY();
}
int LocalColumn() {
  return platform::Screen().WhereX();
}

void ClearRows(int first, int last) {
  for (int row = first; row <= last; ++row) {
    DoorGotoXY(1, static_cast<std::uint8_t>(row));
    DoorClearToEol();
  }
}

// `line_end` is false when the caller has already moved down or stands on row 24, where the text
// returns to row 19 instead of scrolling.
void ChatNewLine(bool line_end) {
  if (LocalRow() == 24) {
    ClearRows(19, 21);
    DoorGotoXY(1, 19);
    DoorWrite(kPromptMark);
  } else if (line_end) {
    DoorWriteLine();
  }
  if (LocalRow() == 22) {
    ClearRows(22, 24);
    DoorGotoXY(1, 22);
  }
}

}  // namespace

void InstallDoorChat() {
  SetSysopChat(DoorChat);
}

void DoorChat() {
  DoorGotoXY(1, 19);
  DoorSetColour(0, 6);
  DoorWrite(kChatBanner);
  DoorClearToEol();
  DoorSetColour(7, 0);
  ClearRows(20, 24);
  DoorGotoXY(1, 20);
  DoorWrite(kPromptMark);
  DoorSetForeground(kLocalKeyColour);

  bool previous_remote = false;
  int word_start_column = 0;
  std::string word;
  for (;;) {
    std::uint8_t key = DoorReadKey();
    // Checked before the echo, so a new sender's first key already has the right colour.
    if (Door.LastKeyRemote != previous_remote) {
      previous_remote = Door.LastKeyRemote;
      DoorSetForeground(previous_remote ? kRemoteKeyColour : kLocalKeyColour);
    }
    DoorWrite(std::string_view(reinterpret_cast<const char*>(&key), 1));
    if (key == 8) {
      // The echoed backspace only moved the cursor; this blanks the cell and steps back again.
      DoorWrite(" \b");
      if (!word.empty()) word.pop_back();
    }
    if (key == 13) {
      if (LocalRow() > 23) {
        ChatNewLine(false);
      } else {
        DoorWrite("\n");
        if (LocalRow() == 22) ChatNewLine(false);
        DoorWrite(kPromptMark);
      }
      word_start_column = 0;
      word.clear();
    }
    if (key != ' ' && key != 8 && key != 13) word.push_back(static_cast<char>(key));
    if (key == ' ') {
      // The next word starts here; 0 means that no space has been typed on this line yet.
      word_start_column = LocalColumn();
      word.clear();
    }
    // A word begun in column 70 passes the limit with its sixth letter, the cursor then being in
    // column 76: 76 - 70 = 6 cells are erased and the word is written again on the new line.
    if (LocalColumn() > kWrapColumn) {
      if (word_start_column == 0) {
        ChatNewLine(true);
      } else {
        // Counted once: with the local screen off the erasing does not move the local cursor
        // back, so the loop cannot wait for the cursor.
        for (int erase = LocalColumn() - word_start_column; erase > 0; --erase) DoorWrite("\b \b");
        ChatNewLine(true);
        DoorWrite(word);
        // The word now starts the line: a later wrap breaks it where it stands.
        word_start_column = 0;
      }
    }
    if (key == 27) break;
  }
  DoorSetColour(7, 0);
  ClearRows(19, 24);
}

}  // namespace door
