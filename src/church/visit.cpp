/*
 * Runs one player's visit from start-up to saving, with a single VisitState carried through all
 * the steps. The title screen decides through EnteredChurch whether the menu runs at all.
 * ChurchMenu then hands the player record to one service per key and tests the once-a-day flags
 * before the services they limit. Leaving by G, on the title screen or in the menu, leads to the
 * same closing key wait and SaveVisit.
 */
#include "church/visit.h"

#include <string>

#include "church/daily_file.h"
#include "church/marriage.h"
#include "church/offering.h"
#include "church/reincarnation.h"
#include "church/service_helpers.h"
#include "door/environment.h"
#include "door/exit_report.h"
#include "door/input.h"
#include "door/output.h"
#include "door/startup.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/runtime.h"
#include "platform/host/loop/clock.h"
#include "serial/port.h"

namespace church {
namespace {

using door::DoorWrite;
using door::DoorWriteLine;

// "  (" and the rest in light cyan, the key in green.
void ChoiceLine(char key, std::string_view rest, bool line_end = true) {
  Colour(11);
  DoorWrite("  (");
  Colour(2);
  // The view's length of 1 is given because a lone char has no terminating null.
  DoorWrite(std::string_view(&key, 1));
  Colour(11);
  if (line_end) {
    DoorWriteLine(rest);
  } else {
    DoorWrite(rest);
  }
}

// The menu refuses a once-a-day service that was used today.
void AlreadyUsedToday(std::string_view text) {
  DoorWriteLine();
  Colour(2);
  DoorWriteLine(text);
  Colour(11);
  // The wait keeps the text readable: ChurchMenu clears the screen as soon as this returns.
  PressAnyKey();
}

// Step 7 of the visit: the church's configuration file must be there.
void CheckConfigurationFile() {
  platform::TextFile configuration("VESPERAL\\VESPERAL.CFG");
  // The file is opened only to prove that it can be, and is closed unread. Any non-zero code ends
  // the run before the title screen, so SaveVisit is not reached; a code of 2 would show "2 :
  // IOResult".
  if (std::uint16_t code = configuration.TryReset(); code != 0) {
    door::LocalWriteLine("Cannot reset VESPERAL.CFG");
    door::LocalWriteLine(std::to_string(code) + " : IOResult");
    platform::Halt(0);
  }
  configuration.Close();
}

}  // namespace

void TitleScreen(std::uint8_t& entered_church) {
  door::DoorClearScreen();
  Colour(10);
  DoorWriteLine("  Kell's Church  -  A LORD IGM!");
  Colour(3);
  DoorWriteLine("  Written by Kell, for the weary souls of the realm");
  DoorWriteLine("  Compiled 05/15/95 Version 1.00");
  Colour(5);
  DoorWriteLine(Rule(79, '=', '-'));
  Colour(11);
  DoorWriteLine("  You consider all the evil deeds you have done over the past years and");
  DoorWriteLine("  perhaps you are in need of some salvation...");
  DoorWriteLine();
  ChoiceLine('F', ")ind a Church");
  // Without a line end the cursor stays behind the last choice while the loop waits for a key.
  ChoiceLine('G', ")o Kill Monsters Instead...", false);
  for (;;) {
    std::uint8_t key = UpperKey(door::DoorReadKey());
    if (key == 'F') {
      // Set only for F. After G it keeps the 0 that VisitState starts with, and RunVisit skips the
      // menu. Other keys are ignored without redrawing the screen.
      entered_church = 1;
      return;
    }
    if (key == 'G') {
      RunAway();
      return;
    }
  }
}

void RunAway() {
  door::DoorClearScreen();
  Colour(2);
  DoorWriteLine("  Duskhaven Church ---> Running Like A Rat!");
  Colour(5);
  DoorWriteLine(Rule(76, '-', '='));
  Colour(11);
  DoorWriteLine("  You turn in the street and decide that perhaps the forest is a better");
  DoorWriteLine("  Place to work out these thoughts of salvation and such...");
}

void ChurchMenu(VisitState& visit) {
  std::uint8_t key = 0;
  // The whole screen is drawn again after each key, since a service leaves its own text behind. An
  // unknown key and G both fall to the default case; G then ends the loop.
  do {
    door::DoorClearScreen();
    Colour(2);
    DoorWriteLine("  Duskhaven Church ---> Inside");
    Colour(5);
    // 39 pairs make a rule of 78 characters; the line end follows separately.
    for (int i = 0; i < 39; ++i) door::DoorOutput << std::string_view("-=");
    DoorWriteLine();
    Colour(11);
    DoorWriteLine("  You stand in the back of the church, almost afraid to stroll down");
    DoorWriteLine("  the long aisle to the altar to pray...  Cloaked figures are roaming");
    DoorWriteLine("  the halls and one looks towards you!");
    DoorWriteLine();
    Colour(5);
    DoorWriteLine("  \"Are you in need of Salvation?  Or looking for a mate?\"");
    DoorWriteLine();
    ChoiceLine('M', ")arriage");
    ChoiceLine('D', ")ivorce");
    ChoiceLine('R', ")eincarnate Another Player");
    ChoiceLine('O', ")ffering to the Poor");
    ChoiceLine('L', ")ight a Candle");
    ChoiceLine('B', ")urn Incense");
    ChoiceLine('C', ")onfess Your Sins");
    ChoiceLine('G', ")et The Hell Out Of Here!!");

    key = UpperKey(door::DoorReadKey());
    switch (key) {
      case 'M':
        GetMarried(visit.Player, visit.PlayerIndex);
        break;
      case 'D':
        Divorce(visit.Player);
        break;
      case 'R':
        Reincarnate(visit.Player);
        break;
      case 'O':
        MakeOffering(visit.Player);
        break;
      case 'L':
        // Only the value 1 counts as used. The flag also goes to LightCandle, and the other two
        // once-a-day services follow the same pattern.
        if (visit.CandleLit == 1) {
          AlreadyUsedToday("  You have already lit a candle today...");
        } else {
          LightCandle(visit.Player, visit.CandleLit);
        }
        break;
      case 'B':
        if (visit.IncenseBurned == 1) {
          AlreadyUsedToday("  You have already burned incense today...");
        } else {
          BurnIncense(visit.Player, visit.IncenseBurned);
        }
        break;
      case 'C':
        if (visit.Confessed == 1) {
          AlreadyUsedToday("  You have already confessed today.  Don't over do it!");
        } else {
          Confess(visit.Player, visit.Confessed);
        }
        break;
      default:
        break;
    }
  } while (key != 'G');
}

void RunVisit() {
  // Each layer sets up its own state first; then the exit report heads the exit chain.
  serial::PortInitialise();
  // Must come before any DoorReleaseTimeSlice call, which chooses its interrupt by the
  // MultitaskerKind decided here.
  door::DetectMultitasker();
  // Replaces platform::ExitProc without keeping the old value, so a procedure that is to run ahead
  // of ExitReport has to be installed after this.
  door::InstallExitReport();

  VisitState visit;
  // The date is read once, before any waiting for keys, so a visit that runs past midnight keeps
  // the day it began on.
  platform::Date today = platform::GetDate();
  visit.Month = today.Month;
  visit.Day = today.Day;

  door::DoorStartup();
  LoadCurrentPlayer(visit);
  CheckConfigurationFile();
  TitleScreen(visit.EnteredChurch);
  if (visit.EnteredChurch == 1) {
    // The menu tests these flags, so they have to be loaded before it starts.
    LoadDailyFlags(visit);
    ChurchMenu(visit);
  }
  PressAnyKey();
  SaveVisit(visit);
}

}  // namespace church
