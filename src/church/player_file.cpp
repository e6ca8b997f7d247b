#include "church/player_file.h"

#include <string>

#include "door/input.h"
#include "door/output.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/file_replace.h"
#include "platform/dos/runtime.h"
#include "shared/ascii.h"

namespace church {
namespace {

constexpr std::string_view PlayerFileName = "PLAYER.DAT";
constexpr std::string_view PlayerTemporaryName = "Player.TMP";

using RecordBytes = std::array<std::uint8_t, PlayerRecordSize>;

// The last record number a service can name: a record's spouse fields hold the 0-based index in
// 16 signed bits, so a player past it could be neither married nor told apart from another.
constexpr std::uint16_t LastNamedNumber = 32768;

PlayerRecord ReadNext(platform::RecordFile& file) {
  RecordBytes bytes{};
  file.Read(bytes);
  return PlayerRecord::FromBytes(bytes);
}

void WriteRecord(platform::RecordFile& file, const PlayerRecord& record) {
  RecordBytes bytes = record.ToBytes();
  file.Write(bytes);
}

}  // namespace

PlayerRecord ReadPlayerRecord(std::int16_t index) {
  // A negative index names no record; reading on would hand out an undefined record.
  if (index < 0) platform::RunError(platform::dos_error::ReadPastEnd);
  platform::RecordFile file(PlayerFileName, PlayerRecordSize);
  file.Reset();
  PlayerRecord record;
  for (std::int32_t i = 0; i <= index; ++i) record = ReadNext(file);
  file.Close();
  return record;
}

void ReplacePlayerRecord(const PlayerRecord& record, std::uint16_t number) {
  EditPlayerRecord(number, [&record](PlayerRecord& stored) { stored = record; });
}

void EditPlayerRecord(std::uint16_t number, const std::function<void(PlayerRecord&)>& edit) {
  // Number 0 names no record: as the copy would, it reads past the end.
  if (number == 0) platform::RunError(platform::dos_error::ReadPastEnd);
  platform::ReplaceThroughCopy(PlayerFileName, PlayerTemporaryName, [&](int copy_descriptor) {
    platform::RecordFile source(PlayerFileName, PlayerRecordSize);
    platform::RecordFile copy(PlayerTemporaryName, PlayerRecordSize);
    source.Reset();
    copy.AttachNew(copy_descriptor);
    RecordBytes bytes{};
    for (std::uint32_t i = 1; i < number; ++i) {
      source.Read(bytes);
      copy.Write(bytes);
    }
    PlayerRecord record = ReadNext(source);  // the version being replaced
    edit(record);
    WriteRecord(copy, record);
    while (!source.Eof()) {
      source.Read(bytes);
      copy.Write(bytes);
    }
    source.CopyRest(copy);  // a torn last record is no player, but its bytes stay
    source.Close();
    copy.Close();
  });
}

void RewritePlayerFile(const std::function<void(PlayerRecord&)>& edit) {
  platform::ReplaceThroughCopy(PlayerFileName, PlayerTemporaryName, [&](int copy_descriptor) {
    platform::RecordFile source(PlayerFileName, PlayerRecordSize);
    platform::RecordFile copy(PlayerTemporaryName, PlayerRecordSize);
    source.Reset();
    copy.AttachNew(copy_descriptor);
    while (!source.Eof()) {
      PlayerRecord record = ReadNext(source);
      edit(record);
      WriteRecord(copy, record);
    }
    source.CopyRest(copy);
    source.Close();
    copy.Close();
  });
}

FoundPlayer FindPlayerByName() {
  FoundPlayer result;
  door::DoorSetColour(11, 0);
  door::DoorWrite("  Whom : ");
  std::string search = shared::UpperAsciiText(door::DoorReadLine().view());
  door::DoorWriteLine();

  platform::RecordFile file(PlayerFileName, PlayerRecordSize);
  file.Reset();
  while (!file.Eof() && !result.Found && result.Number < LastNamedNumber) {
    result.Record = ReadNext(file);
    ++result.Number;
    if (search.empty() ||
        shared::UpperAsciiText(result.Record.Name.view()).find(search) == std::string::npos)
      continue;
    door::DoorWrite("  " + result.Record.Name.str() + " ?");
    std::uint8_t key = door::DoorReadKey();
    door::DoorWriteLine();
    if (key == 'Y' || key == 'y') result.Found = true;
    file.ForgetReadAhead();  // other nodes may have changed the players while the caller chose
  }
  file.Close();
  return result;
}

void DivorcePartner(std::int16_t index) {
  PlayerRecord partner = ReadPlayerRecord(index);
  door::DoorWriteLine("  \"You have divorced " + partner.Name.str() + "!");
  door::DoorWriteLine();
  EditPlayerRecord(static_cast<std::uint16_t>(index + 1), [](PlayerRecord& stored) {
    stored.SpouseLink = -1;
    stored.SpouseIndex = -1;
  });
}

}  // namespace church
