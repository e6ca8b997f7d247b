#include "church/marriage.h"

#include "church/host_news.h"
#include "church/player_file.h"
#include "church/service_helpers.h"
#include "door/output.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/file_replace.h"
#include "platform/dos/runtime.h"

namespace church {
namespace {

using door::DoorWrite;
using door::DoorWriteLine;

constexpr std::string_view MailTemporaryName = "MAIL.TMP";

// The screen opening shared by both services, ending in magenta.
void BackRoom(std::string_view heading, std::string_view second_line) {
  ServiceHeading(heading);
  DoorWriteLine();
  DoorWriteLine("  You are ushered into a back room...  A cloaked figure in a red robe looks");
  DoorWriteLine(second_line);
  DoorWriteLine();
  Colour(5);
}

// Writes the notice into a mail file that does not exist yet; an existing one is left as it is.
// The file comes into being whole (never empty or cut, which would keep the player from every
// later notice) and exclusively, so a mail file that another node creates at the same moment is
// never clobbered.
void MailNoticeIfNone(std::string_view mail_name, const std::vector<std::string>& lines) {
  std::uint16_t code =
      platform::TryCreateThroughCopy(mail_name, MailTemporaryName, [&](int copy_descriptor) {
        platform::TextFile mail(MailTemporaryName);
        mail.AttachNew(copy_descriptor);
        for (const std::string& line : lines) mail.WriteLine(line);
        mail.Close();
      });
  if (code != 0 && code != platform::dos_error::FileAlreadyExists) platform::RunError(code);
}

}  // namespace

std::vector<std::string> ForcedMarriageMail(const PlayerRecord& payer) {
  return {"  `%FORCED MARRIAGE!!", "`0" + Rule(71, '-', '=') + "`2",
          "  `0" + payer.Name.str() + "`2 has paid a huge some of money to marry you!",
          "  `2You're kinda' stuck for now..."};
}

std::string ForcedMarriageNews(const PlayerRecord& payer, const PlayerRecord& forced) {
  return "`2" + forced.Name.str() + "`0 was forced to marry `2" + payer.Name.str() + "`0!";
}

void SendForcedMarriageNotice(const PlayerRecord& payer, const PlayerRecord& forced,
                              std::uint16_t forced_number) {
  MailNoticeIfNone("MAIL" + std::to_string(forced_number - 1) + ".DAT", ForcedMarriageMail(payer));
  AppendDailyNews({ForcedMarriageNews(payer, forced), NewsSeparator()});
}

void GetMarried(PlayerRecord& player, std::int16_t player_index) {
  BackRoom("  Duskhaven Church ---> Get Married",
           "  at you for a moment and then raises his hands.");
  if (player.SpouseIndex >= 0) {
    DoorWriteLine("  \"You are already married.  You cannot use my services...\"");
    PressAnyKey();
    return;
  }
  DoorWriteLine("  \"Who do you desire?\"");
  DoorWriteLine();
  std::optional<FoundPlayer> other = ChooseOtherPlayer();
  if (!other) return;
  if (other->Record.Sex == player.Sex) {
    DoorWriteLine("  \"We do not condone homosexual marriages here!");
    PressAnyKey();
    return;
  }
  if (!PayPrice(player, MarriagePrice)) return;
  Colour(5);
  DoorWriteLine("  \"" + other->Record.Name.str() + " has been notified of your marriage...\"");
  SendForcedMarriageNotice(player, other->Record, other->Number);
  auto other_index = static_cast<std::int16_t>(other->Number - 1);
  player.SpouseLink = other_index;
  player.SpouseIndex = other_index;
  // Only the church's fields change in the other player's record as it stands now, so that what
  // another node wrote into it since the search is kept.
  EditPlayerRecord(other->Number, [player_index](PlayerRecord& stored) {
    stored.DeadFlag = 0;  // a dead player is alive again once married
    stored.SpouseLink = player_index;
    stored.SpouseIndex = player_index;
  });
  PressAnyKey();
}

void Divorce(PlayerRecord& player) {
  BackRoom("  Duskhaven Church ---> Divorce", "  at you for a moment and then lowers his hands.");
  if (player.SpouseIndex < 0 || player.SpouseLink < 0) {
    DoorWriteLine("  \"You have no need for a divorce...\"");
    PressAnyKey();
    return;
  }
  DoorWriteLine("  \"You have desecrated the sacred pact called marriage by coming here asking");
  DoorWriteLine("   for a divorce...  but I will grant such a request.\"");
  DoorWriteLine();
  DivorcePartner(player.SpouseIndex);
  player.SpouseLink = -1;
  player.SpouseIndex = -1;
  PressAnyKey();
}

}  // namespace church
