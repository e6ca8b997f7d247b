// The player file's copy on any bytes as PLAYER.DAT (a torn last record included): the edit of
// the record the first two bytes pick changes only that record's church fields, every other byte
// is copied as it was, and no temporary copy is left.

#include <cstdlib>
#include <filesystem>

#include "church/player_file.h"
#include "fuzz_support.h"
#include "platform/dos/dos_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzz::StartInput(false);
  static std::uint16_t number = 0;
  number = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  std::string original = fuzz::Text({data + 2, size - 2});
  tools::WriteFileBytes("PLAYER.DAT", original);
  int code = lord_fixture::ExitCodeOf([] {
    church::EditPlayerRecord(number, [](church::PlayerRecord& record) {
      record.SpouseLink = 7;
      record.SpouseIndex = 7;
      record.DeadFlag = 0;
    });
  });
  std::string now = tools::ReadFileBytes("PLAYER.DAT");
  if (std::filesystem::exists("Player.TMP")) std::abort();
  if (now.size() != original.size()) std::abort();
  std::size_t record_start = (static_cast<std::size_t>(number) - 1) * church::PlayerRecordSize;
  bool edited = code == 0;
  if (!edited && now != original) std::abort();  // a failed edit changes nothing
  if (edited) {
    if (number == 0 || record_start + church::PlayerRecordSize > original.size()) std::abort();
    if (now.substr(0, record_start) != original.substr(0, record_start)) std::abort();
    std::size_t after = record_start + church::PlayerRecordSize;
    if (now.substr(after) != original.substr(after)) std::abort();
  }

  // A copy that passes every record through unchanged gives the file back byte for byte.
  tools::WriteFileBytes("PLAYER.DAT", original);
  if (lord_fixture::ExitCodeOf([] { church::RewritePlayerFile([](church::PlayerRecord&) {}); }) !=
      0)
    std::abort();
  if (tools::ReadFileBytes("PLAYER.DAT") != original) std::abort();
  return 0;
}
