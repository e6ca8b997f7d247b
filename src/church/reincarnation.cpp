/*
 * Sells a return to life: the caller picks a player, pays, and that player's dead flag is cleared
 * in PLAYER.DAT and announced in the news. The price comes off the caller's record in memory,
 * while the revived player's record is changed directly in the file.
 */
#include "church/reincarnation.h"

#include "church/host_news.h"
#include "church/player_file.h"
#include "church/service_helpers.h"
#include "door/output.h"

namespace church {

using door::DoorWrite;
using door::DoorWriteLine;

std::string ReincarnationNews(const PlayerRecord& revived) {
  return "`2" + revived.Name.str() + "`0 was brought back from the dead!";
}

void AnnounceReincarnation(const PlayerRecord& revived) {
  AppendDailyNews({ReincarnationNews(revived), NewsSeparator()});
}

void Reincarnate(PlayerRecord& player) {
  ServiceHeading("  Duskhaven Church ---> Reincarnate");
  DoorWriteLine();
  DoorWriteLine("  You approach the main altar and the tall cloaked figure in maroon turns");
  DoorWriteLine("  towards you....");
  DoorWriteLine();
  Colour(5);
  DoorWriteLine("  \"I sense that you wish someone alive again...\"");
  DoorWriteLine("  \"What is their name?\"");
  DoorWriteLine();
  std::optional<FoundPlayer> other = ChooseOtherPlayer();
  if (!other) return;
  // Tested before payment, so asking for a living player costs nothing.
  if (other->Record.DeadFlag == 0) {
    DoorWriteLine("  \"That player isn't dead...");
    PressAnyKey();
    return;
  }
  if (!PayPrice(player, ReincarnationPrice)) return;
  Colour(5);
  DoorWrite(other->Record.Sex == FemaleSex ? "  \"She" : "  \"He");
  DoorWriteLine(" is alive once again...\"");
  // Only the dead flag changes in the record as it stands now; what another node wrote into it
  // since the search is kept.
  EditPlayerRecord(other->Number, [](PlayerRecord& stored) { stored.DeadFlag = 0; });
  // The record found by the search serves here only for its name, and the news goes out after the
  // file has been changed.
  AnnounceReincarnation(other->Record);
  PressAnyKey();
}

}  // namespace church
