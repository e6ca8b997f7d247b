// The visit's own screens, as the caller receives them.

#include "church/visit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "church/service_helpers.h"
#include "host_fixture.h"
#include "lord_directory_fixture.h"

namespace {

// Runs each screen against an in-memory caller: a test types the keys first, calls the screen,
// then reads what was sent, either raw in Sent or as lines.
class VisitScreens : public unit_test::HostFixture {
 protected:
  std::vector<std::string> ReceivedLines() const { return line.ReceivedLines(); }

  // Must stay declared before caller, because members are initialised in declaration order and
  // caller takes its pointer from this object.
  lord_fixture::MemoryCaller line;
  platform::MemoryChannel* caller = line.Channel();
};

TEST_F(VisitScreens, TitleScreenIsSentInItsColoursAndIgnoresOtherKeys) {
  // Three keys the title does not offer come before a lower-case f. As Sent is compared whole
  // below, a redraw or an echo caused by any of them would fail the test.
  caller->Type("xq\rf");
  std::uint8_t entered = 0;
  church::TitleScreen(entered);
  EXPECT_EQ(entered, 1);
  std::string rule79;
  // Even positions get '=', so the 79 characters both start and end with '='.
  for (int i = 0; i < 79; ++i) rule79 += (i % 2 == 0) ? '=' : '-';
  EXPECT_EQ(
      caller->Sent,
      "\x1b[2J"
      "\x1b[1;32m  Kell's Church  -  A LORD IGM!\r\n"
      "\x1b[0;36m  Written by Kell, for the weary souls of the realm\r\n"
      "  Compiled 05/15/95 Version 1.00\r\n"
      "\x1b[35m" +
          rule79 +
          "\r\n"
          "\x1b[1;36m  You consider all the evil deeds you have done over the past years and\r\n"
          "  perhaps you are in need of some salvation...\r\n"
          "\r\n"
          "  (\x1b[0;32mF\x1b[1;36m)ind a Church\r\n"
          "  (\x1b[0;32mG\x1b[1;36m)o Kill Monsters Instead...");
  // The call has to consume every typed key, the f included, and leave nothing for the next
  // screen.
  EXPECT_TRUE(caller->Incoming.empty());
}

TEST_F(VisitScreens, GOnTheTitleShowsTheLeavingText) {
  caller->Type("g");
  std::uint8_t entered = 0;
  church::TitleScreen(entered);
  EXPECT_EQ(entered, 0);
  // Drops the title by cutting everything before the last clear-screen sequence, so only the
  // leaving text is compared.
  caller->Sent.erase(0, caller->Sent.rfind("\x1b[2J"));
  std::vector<std::string> lines = ReceivedLines();
  // The last line is held back here and checked separately to be empty.
  std::vector<std::string> leaving(lines.begin(), lines.end() - 1);
  std::string rule76;
  for (int i = 0; i < 38; ++i) rule76 += "-=";
  EXPECT_EQ(leaving, (std::vector<std::string>{
                         "  Duskhaven Church ---> Running Like A Rat!", rule76,
                         "  You turn in the street and decide that perhaps the forest is a better",
                         "  Place to work out these thoughts of salvation and such..."}));
  EXPECT_EQ(lines.back(), "");
  // The clear sequence is 4 bytes and the colour sequence 7, hence 11. The raw bytes are checked
  // because the lines compared above carry no colour codes.
  EXPECT_EQ(caller->Sent.substr(0, 11), "\x1b[2J\x1b[0;32m");
}

TEST_F(VisitScreens, MenuIsDrawnAgainAfterAnUnknownKeyAndLeavesOnG) {
  caller->Type("zg");
  church::VisitState visit;
  church::ChurchMenu(visit);
  std::vector<std::string> lines = ReceivedLines();
  std::string rule78;
  for (int i = 0; i < 39; ++i) rule78 += "-=";
  std::vector<std::string> menu = {
      "  Duskhaven Church ---> Inside",
      rule78,
      "  You stand in the back of the church, almost afraid to stroll down",
      "  the long aisle to the altar to pray...  Cloaked figures are roaming",
      "  the halls and one looks towards you!",
      "",
      "  \"Are you in need of Salvation?  Or looking for a mate?\"",
      "",
      "  (M)arriage",
      "  (D)ivorce",
      "  (R)eincarnate Another Player",
      "  (O)ffering to the Poor",
      "  (L)ight a Candle",
      "  (B)urn Incense",
      "  (C)onfess Your Sins",
      "  (G)et The Hell Out Of Here!!",
  };
  // One menu is drawn on entry and one after the unknown z; g then leaves without a third.
  std::vector<std::string> twice = menu;
  twice.insert(twice.end(), menu.begin(), menu.end());
  twice.push_back("");
  EXPECT_EQ(lines, twice);
}

TEST_F(VisitScreens, OnceADayServicesAreRefusedWhenTheirFlagIsSet) {
  struct Case {
    const char* key;
    const char* refusal;
  };
  for (const Case& c : {Case{"l", "  You have already lit a candle today..."},
                        Case{"b", "  You have already burned incense today..."},
                        Case{"c", "  You have already confessed today.  Don't over do it!"}}) {
    caller->Sent.clear();
    // With "l g", l asks for the service, the space answers the "Press any key" prompt and g
    // leaves the menu that follows.
    caller->Type(std::string(c.key) + " g");
    church::VisitState visit;
    visit.CandleLit = visit.IncenseBurned = visit.Confessed = 1;
    church::ChurchMenu(visit);
    std::vector<std::string> lines = ReceivedLines();
    auto at = std::find(lines.begin(), lines.end(), c.refusal);
    // Stops the test when the refusal is missing, since the checks below step from this position
    // and must not start at end().
    ASSERT_NE(at, lines.end()) << c.key;
    EXPECT_EQ(*(at - 1), "") << c.key;
    EXPECT_EQ(*(at - 2), "  (G)et The Hell Out Of Here!!") << c.key;
    EXPECT_EQ(*(at + 2), "  Press any key to continue...") << c.key;
    EXPECT_NE(caller->Sent.find(std::string("\x1b[0;32m") + c.refusal), std::string::npos);
  }
}

// '{' (0x7B) comes directly after 'z' (0x7A), so a range one too wide would turn it into '['. 0xE4
// shows that bytes above ASCII pass through unchanged.
TEST(VisitKeys, OnlyLettersAToZAreUpperCased) {
  EXPECT_EQ(church::UpperKey('f'), 'F');
  EXPECT_EQ(church::UpperKey('z'), 'Z');
  EXPECT_EQ(church::UpperKey('F'), 'F');
  EXPECT_EQ(church::UpperKey('{'), '{');
  EXPECT_EQ(church::UpperKey(0xE4), 0xE4);
}

}  // namespace
