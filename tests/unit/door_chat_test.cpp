// The sysop's chat with the caller on rows 19 to 24.

#include <gtest/gtest.h>

#include <string>

#include "door/chat.h"
#include "door/input.h"
#include "door_console_fixture.h"

namespace {

using console_test::DoorConsoleTest;

// Runs whole chats between a scripted sysop keyboard and a caller in memory, then checks the bytes
// sent to the caller and the local screen. Expected streams are pieced together from Opening, the
// keys under test, the echoed Esc and Closing. The chat clears its rows on the way out, so
// KeepRowsAtEsc must be called before the chat starts to capture them.
class DoorChatTest : public DoorConsoleTest {
 protected:
  static std::string Clear(int first, int last) {
    std::string bytes;
    for (int row = first; row <= last; ++row) bytes += "\x1b[" + std::to_string(row) + ";1f\x1b[K";
    return bytes;
  }
  // What every chat sends before the first key: the banner, the cleared rows, the prompt.
  static std::string Opening() {
    return "\x1b[19;1f\x1b[30;43m The SYSOP wants to chat with you.       [ESC] to exit.\x1b[K"
           "\x1b[0m" +
           Clear(20, 24) + "\x1b[20;1f\xAF\x1b[1;36m";
  }
  static std::string Closing() { return "\x1b[0m" + Clear(19, 24); }

  // The local screen as it stands when the sysop's Esc is read: rows 19 to 24 and the screen.
  void KeepRowsAtEsc() {
    // The hook runs while the Esc is being handed over, before the chat can act on it. Index 0 of
    // the kept rows is row 19, so the first typing row, 20, is at index 1.
    sysop->OnRead = [this](std::uint8_t key) {
      if (key != 27) return;
      for (int row = 19; row <= 24; ++row) rows_at_esc_.push_back(ScreenRow(row));
      screen_at_esc_ = platform::Screen();
    };
  }
  std::vector<std::string> rows_at_esc_;
  platform::TextScreen screen_at_esc_;
};

TEST_F(DoorChatTest, KeysAreEchoedInTheColourOfTheirSide) {
  caller->Type("hi");
  // Holding "j" back for two polls lets both of the caller's keys come first.
  sysop->TypeAfter(2, "j");
  sysop->Press({27});
  KeepRowsAtEsc();
  door::DoorChat();
  // Opening ends in the sysop's cyan, so "h" needs the change to 33 and "i" needs none.
  EXPECT_EQ(caller->Sent, Opening() + "\x1b[33mhi\x1b[36mj\x1b" + Closing())
      << "the colour is sent only when the side changes";
  EXPECT_EQ(rows_at_esc_[0], " The SYSOP wants to chat with you.       [ESC] to exit.");
  EXPECT_EQ(rows_at_esc_[1], "\xAFhij");
  EXPECT_EQ(screen_at_esc_.At(1, 20).Attr, 0x07) << "the prompt mark in grey";
  EXPECT_EQ(screen_at_esc_.At(2, 20).Attr, 0x0E) << "the caller's keys in yellow";
  EXPECT_EQ(screen_at_esc_.At(4, 20).Attr, 0x0B) << "the sysop's in light cyan";
  EXPECT_EQ(platform::Screen().At(4, 20).Attr, 0x07) << "cleared in grey on black";
  EXPECT_EQ(ScreenRow(20), "");
  EXPECT_EQ(door::Door.CurrentForeground, 7);
}

TEST_F(DoorChatTest, TheBannerRowIsBlackOnBrown) {
  sysop->Press({27});
  KeepRowsAtEsc();
  door::DoorChat();
  EXPECT_EQ(screen_at_esc_.At(2, 19).Attr, 0x60);
  EXPECT_EQ(screen_at_esc_.At(80, 19).Attr, 0x60) << "the rest of the row is filled in brown";
  EXPECT_EQ(screen_at_esc_.At(80, 20).Attr, 0x07);
}

TEST_F(DoorChatTest, EnterMovesDownAndTheChatAreaWrapsFromRow24ToRow19) {
  sysop->Type("a\r\r\r\r\r");
  sysop->Press({27});
  KeepRowsAtEsc();
  door::DoorChat();
  // Rows ahead are cleared in halves: 22 to 24 on reaching row 22, 19 to 21 on returning to the
  // top. The wrap uses cursor positioning in place of a line feed.
  std::string expected = Opening() + "a\r\n\xAF"                      // row 21
                         + "\r\n" + Clear(22, 24) + "\x1b[22;1f\xAF"  // row 22: rows below cleared
                         + "\r\n\xAF"                                 // row 23
                         + "\r\n\xAF"                                 // row 24
                         + "\r" + Clear(19, 21) + "\x1b[19;1f\xAF"    // back to row 19
                         + "\x1b" + Closing();
  EXPECT_EQ(caller->Sent, expected);
  EXPECT_EQ(rows_at_esc_, (std::vector<std::string>{"\xAF", "", "", "\xAF", "\xAF", "\xAF"}));
}

TEST_F(DoorChatTest, AWordTypedPastColumn75MovesToTheNextLine) {
  std::string word(68, 'x');
  // The mark takes column 1 and "hello " columns 2 to 7, so the 68 letters end exactly at column
  // 75 and move down. There they fill columns 1 to 68, and seven more reach 75 with no space to
  // break at.
  sysop->Type("hello " + word + "yyyyyyy");
  sysop->Press({27});
  KeepRowsAtEsc();
  door::DoorChat();
  std::string erase;
  for (int i = 0; i < 68; ++i) erase += "\b \b";
  std::string expected = Opening() + "hello " + word + erase + "\r\n" + word  // the word moves
                         + "yyyyyyy" + "\r\n" + Clear(22, 24) + "\x1b[22;1f"  // broken in place
                         + "\x1b" + Closing();
  EXPECT_EQ(caller->Sent, expected);
  EXPECT_EQ(rows_at_esc_[1], "\xAFhello");
  EXPECT_EQ(rows_at_esc_[2], word + "yyyyyyy");
}

TEST_F(DoorChatTest, ALineWithoutASpaceBreaksWhereItIs) {
  // The mark and 74 letters fill 75 columns, so "b" starts the next row, without a mark.
  sysop->Type(std::string(74, 'a') + "b");
  sysop->Press({27});
  KeepRowsAtEsc();
  door::DoorChat();
  EXPECT_EQ(caller->Sent, Opening() + std::string(74, 'a') + "\r\nb\x1b" + Closing());
  EXPECT_EQ(rows_at_esc_[1], "\xAF" + std::string(74, 'a'));
  EXPECT_EQ(rows_at_esc_[2], "b");
}

TEST_F(DoorChatTest, BackspaceErasesOnBothSides) {
  caller->Type("ab\b");
  sysop->TypeAfter(3, "\x1b");
  KeepRowsAtEsc();
  door::DoorChat();
  EXPECT_EQ(caller->Sent, Opening() + "\x1b[33mab\b \b\x1b[36m\x1b" + Closing());
  // The literal is split because "\xAFa" would be read as one hex escape.
  EXPECT_EQ(rows_at_esc_[1],
            "\xAF"
            "a");
}

TEST_F(DoorChatTest, F2InsideTheChatIsIgnoredAndF10EndsTheSession) {
  // The first F2 makes DoorReadKey open the chat; the second arrives inside it.
  sysop->PressFunctionKey(2);
  sysop->PressFunctionKey(2);
  sysop->Type("q");
  sysop->Press({27});
  EXPECT_EQ(door::DoorReadKey(), 3);
  std::string sent = caller->TakeSent();
  EXPECT_EQ(sent, Opening() + "q\x1b" + Closing()) << "no second chat";

  sysop->PressFunctionKey(2);
  sysop->PressFunctionKey(10);
  // Exit code 0 rules out the 99 of a script that ran dry and the -1 of a normal return.
  EXPECT_EQ(ExitCodeOf([] { door::DoorReadKey(); }), 0);
  EXPECT_NE(caller->Sent.find("The SYSOP has terminated the game"), std::string::npos);
}

}  // namespace
