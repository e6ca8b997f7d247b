/*
 * Runs four church services that change the player's record in memory: a gift of gold, a candle, a
 * stick of incense and a confession. Candle and incense share one routine, driven by a table of
 * colours whose entries carry the function that raises the statistic. The candle, incense and
 * confession set the caller's once-a-day flag when they have taken effect, but do not test it, so
 * the caller must do that first. The offering alone also rewrites PLAYER.DAT, to hand its amount
 * to other players.
 */
#include "church/offering.h"

#include <array>
#include <string_view>

#include "church/player_file.h"
#include "church/service_helpers.h"
#include "door/input.h"
#include "door/output.h"

namespace church {
namespace {

using door::DoorWrite;
using door::DoorWriteLine;

// Amounts below this are an attempt to take gold from the plate.
constexpr std::int32_t LowestOffering = -100;

// One colour of candle or incense: its line on the screen, its answer and what it raises.
struct ColourChoice {
  // Capital letter compared with the answer to the prompt. It must be unique within its table and
  // must not be Q, which leaves the screen.
  char Key = 0;
  std::uint8_t KeyColour = 0;
  // The colour's name without its first letter, because the key is printed in brackets before it:
  // 'R' and "ed" give "(R)ed".
  std::string_view Rest;
  std::string_view Name;
  std::string_view Statistic;
  // A plain function pointer is enough because the lambdas in the tables capture nothing, which
  // also lets the tables be constexpr.
  void (*Apply)(PlayerRecord&) = nullptr;
};

constexpr std::array<ColourChoice, 4> CandleChoices{{
    {'R', 12, "ed", "Red", "Charm", [](PlayerRecord& p) { p.Charm = AddStatistic(p.Charm, 10); }},
    {'G', 10, "reen", "Green", "Strength",
     [](PlayerRecord& p) { p.Strength = AddStatistic(p.Strength, 20); }},
    {'M', 5, "agenta", "Magenta", "Gold", [](PlayerRecord& p) { p.Gold = AddGold(p.Gold, 50000); }},
    {'Y', 14, "ellow", "Yellow", "Defense",
     [](PlayerRecord& p) { p.Defense = AddStatistic(p.Defense, 20); }},
}};

// Keys have a meaning only within their own table: Y raises Charm by 20 here, but Defense by 20
// among the candles.
constexpr std::array<ColourChoice, 4> IncenseChoices{{
    {'B', 6, "rown", "Brown", "Strength",
     [](PlayerRecord& p) { p.Strength = AddStatistic(p.Strength, 40); }},
    {'W', 15, "hite", "White", "Defense",
     [](PlayerRecord& p) { p.Defense = AddStatistic(p.Defense, 40); }},
    {'C', 3, "yan", "Cyan", "Gold", [](PlayerRecord& p) { p.Gold = AddGold(p.Gold, 150000); }},
    {'Y', 14, "ellow", "Yellow", "Charm",
     [](PlayerRecord& p) { p.Charm = AddStatistic(p.Charm, 20); }},
}};

// The texts in which the candle and the incense screens differ.
struct ColourService {
  std::string_view Heading;
  std::string_view FirstLine;
  std::string_view SecondLine;
  std::string_view Approach;
  // Starts and ends with a space because it is printed between the colour and the statistic: "A",
  // "Red", this text and "Charm" make "A Red candle will increase your Charm!".
  std::string_view Increase;
  // A reference, so the table must outlive the service; both tables are constants at namespace
  // scope.
  const std::array<ColourChoice, 4>& Choices;
};

const ColourService Candle{
    "  Duskhaven Church ---> Light Candle",
    "  You approach the lines of candles and watch them burn for a moment...",
    "  Pick A Color of Candle to Light...",
    "  A cloaked figure approaches as you light the candle...",
    " candle will increase your ",
    CandleChoices,
};

const ColourService Incense{
    "  Duskhaven Church ---> Burning Incense",
    "  You walk around the rows of pews to the small altar at the side of the",
    "  church, there are rows or incense to be burned.",
    "  A cloaked figure approaches as you smell the incense burning...",
    " incense will increase your ",
    IncenseChoices,
};

// "  (" and ")" in light cyan, the key in `key_colour`, the rest in `rest_colour`.
void ChoiceLine(char key, std::uint8_t key_colour, std::string_view rest,
                std::uint8_t rest_colour) {
  Colour(11);
  DoorWrite("  (");
  Colour(key_colour);
  // The view needs its length of 1 spelled out, since a single char has no terminating zero after
  // it.
  DoorWrite(std::string_view(&key, 1));
  Colour(11);
  DoorWrite(")");
  Colour(rest_colour);
  DoorWriteLine(rest);
}

// Leaving with Q changes neither the player nor the flag, so the day's turn is not used up.
void ChooseColour(const ColourService& service, PlayerRecord& player, std::uint8_t& flag) {
  ServiceHeading(service.Heading);
  DoorWriteLine();
  DoorWriteLine(service.FirstLine);
  DoorWriteLine(service.SecondLine);
  DoorWriteLine();
  std::string keys;
  for (const ColourChoice& choice : service.Choices) {
    // The key's colour is used for the rest too, so each name appears in the colour it offers,
    // unlike the Quit line below.
    ChoiceLine(choice.Key, choice.KeyColour, choice.Rest, choice.KeyColour);
    keys += choice.Key;
  }
  ChoiceLine('Q', 2, "uit", 11);
  DoorWriteLine();
  DoorWriteLine("  Your choice : ");

  // The accepted keys come from the table plus Q, "RGMYQ" for the candles, so a new colour needs
  // no change here.
  char key = ReadOneOf(keys + 'Q');
  if (key == 'Q') return;
  // Starting at the first entry keeps the pointer valid whatever the key; the loop then moves it
  // to the entry that matches.
  const ColourChoice* chosen = &service.Choices[0];
  for (const ColourChoice& choice : service.Choices)
    if (choice.Key == key) chosen = &choice;
  chosen->Apply(player);

  DoorWriteLine();
  DoorWriteLine(service.Approach);
  DoorWriteLine();
  Colour(5);
  DoorWrite("  \"A ");
  DoorWrite(chosen->Name);
  DoorWrite(service.Increase);
  DoorWrite(chosen->Statistic);
  DoorWriteLine("!\"");
  PressAnyKey();
  flag = 1;
}

}  // namespace

void MakeOffering(PlayerRecord& player) {
  ServiceHeading("  Duskhaven Church ---> Make Offering");
  DoorWriteLine();
  DoorWriteLine("  You walk over to the offering plate and dig deep for the poor in the land");
  DoorWriteLine();
  DoorWrite("  Amount to give : ");
  Colour(5);
  std::int32_t amount = door::DoorReadNumber();
  DoorWriteLine();

  // The penalty branch returns before any gold moves and before PLAYER.DAT is rewritten; it
  // changes only the record in memory.
  if (amount < LowestOffering) {
    Colour(11);
    DoorWriteLine("  A maroon clad figure appears in front of you as you try to steal from");
    DoorWriteLine("  the offering plate!");
    Colour(5);
    DoorWriteLine();
    DoorWriteLine("  \"BLASPHEMY!  You Will PAY!\"");
    player.ForfeitValue = 1;
    player.Charm = 0;
    player.ForfeitNumber = 0;
    player.ForfeitName = "None";
    PressAnyKey();
    return;
  }

  Colour(11);
  // Giving everything is allowed: with 500 gold an offering of 500 passes, while 501 is refused
  // with nothing changed.
  if (player.Gold < amount) {
    DoorWriteLine("  You don't have that much gold...");
    PressAnyKey();
    return;
  }
  player.Gold = SubtractGold(player.Gold, amount);
  DoorWriteLine("  The poor will thank you for the donation!");
  // Every penniless player receives the whole amount; it is not shared out.
  RewritePlayerFile([amount](PlayerRecord& record) {
    // Only a balance of exactly 0 qualifies. With 300 given, a record holding 0 gets 300 and one
    // holding 1 stays at 1.
    if (record.Gold == 0) record.Gold = amount;
  });
  PressAnyKey();
}

void LightCandle(PlayerRecord& player, std::uint8_t& candle_lit) {
  ChooseColour(Candle, player, candle_lit);
}

void BurnIncense(PlayerRecord& player, std::uint8_t& incense_burned) {
  ChooseColour(Incense, player, incense_burned);
}

// Charm rises by 5 and the flag is set only when something was typed; answering N or entering an
// empty line leaves both as they were.
void Confess(PlayerRecord& player, std::uint8_t& confessed) {
  ServiceHeading("  Duskhaven Church ---> Confessional");
  DoorWriteLine();
  DoorWriteLine("  You walk over to the confessional booths and enter one, closing the door");
  DoorWriteLine("  behind you.");
  DoorWriteLine();
  Colour(5);
  DoorWriteLine("  \"Do you need to get something off you mind and relieve your soul of some");
  DoorWriteLine("   great weight?\"");
  DoorWriteLine();
  ChoiceLine('Y', 2, "es!", 11);
  ChoiceLine('N', 2, "o!", 11);
  if (ReadOneOf("YN") == 'N') return;

  DoorWriteLine();
  DoorWrite("  Speak : ");
  Colour(5);
  // What is confessed is heard and forgotten: it is kept nowhere.
  if (door::DoorReadLine().empty()) {
    Colour(2);
    DoorWriteLine();
    DoorWriteLine("  I guess you had nothing to say...");
    PressAnyKey();
    return;
  }
  player.Charm = AddStatistic(player.Charm, 5);
  DoorWriteLine();
  Colour(2);
  DoorWriteLine("  You feel much better having got that off your chest and smile broadly...");
  confessed = 1;
  PressAnyKey();
}

}  // namespace church
