/*
 * Carries a visit's state between a VisitState and three files: the player's record, the INFO file
 * of the node and the daily flags. Loading starts with LoadCurrentPlayer, which takes the player
 * index from INFO; LoadDailyFlags then uses that index to find the flags, so it has to run second.
 * SaveVisit writes everything back. INFO and the daily file are rewritten through a temporary copy
 * in which one line or one record changes and the rest is carried over. The node number in
 * door::Door picks the INFO file and must be set before any of this.
 */
#include "church/daily_file.h"

#include "church/player_file.h"
#include "door/door_state.h"
#include "door/guard.h"
#include "door/output.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/file_replace.h"
#include "platform/dos/runtime.h"
#include "platform/host/loop/clock.h"
#include "shared/record_field.h"

namespace church {
namespace {

constexpr std::string_view DailyFileName = "VESPERAL\\VESPERAL.DAT";
constexpr std::string_view DailyTemporaryName = "VESPERAL\\VESPERAL.TMP";
constexpr std::string_view NodeInfoTemporaryName = "INF.TMP";
// The church handles the lines of INFO.<node> as texts of this many characters.
constexpr std::size_t NodeInfoLineLength = 80;

// The day code takes bytes 21 and 22, and each flag after it takes one byte.
constexpr std::size_t DayCodeOffset = 21;
constexpr std::size_t CandleLitOffset = 23;
constexpr std::size_t IncenseBurnedOffset = 24;
constexpr std::size_t ConfessedOffset = 25;

using DailyBytes = std::array<std::uint8_t, DailyRecordSize>;

// Line 1 of INFO.<node>: blanks, then a number that fits 16 bits; anything else gives 0.
std::int16_t ParsePlayerIndex(std::string_view line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) return 0;
  std::size_t end = line.find_last_not_of(" \t") + 1;
  std::string_view number = line.substr(at, end - at);
  bool negative = false;
  if (number[0] == '+' || number[0] == '-') {
    negative = number[0] == '-';
    number.remove_prefix(1);
  }
  if (number.empty()) return 0;
  std::int32_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Checked after each digit, so value is at most 32768 before the next multiplication and
    // cannot overflow 32 bits. 32768 itself passes here because "-32768" is valid; without a minus
    // sign it is turned into 0 below.
    if (value > 32768) return 0;
  }
  if (negative) value = -value;
  if (value > 32767) return 0;
  return static_cast<std::int16_t>(value);
}

// The next daily record, or a blank one where the file ends before it.
DailyBytes ReadOrBlank(platform::RecordFile& file) {
  DailyBytes bytes{};
  if (!file.Eof()) file.Read(bytes);
  return bytes;
}

void ReplaceNodeInfoMinutes() {
  std::string info_name = NodeInfoName();
  platform::ReplaceThroughCopy(info_name, NodeInfoTemporaryName, [&](int copy_descriptor) {
    platform::TextFile source(info_name);
    platform::TextFile copy(NodeInfoTemporaryName);
    source.Reset();
    copy.AttachNew(copy_descriptor);
    for (int line = 1; line <= 4; ++line) copy.WriteLine(source.ReadLine(NodeInfoLineLength));
    source.ReadLine(NodeInfoLineLength);  // the minutes the visit started with
    copy.WriteLine(std::to_string(door::DoorMinutesLeft()));
    while (!source.Eof()) copy.WriteLine(source.ReadLine(NodeInfoLineLength));
    source.Close();
    copy.Close();
  });
}

// The daily file is created, and extended with blank records, as far as the player needs.
void ReplaceDailyRecord(const VisitState& visit, std::int16_t day_code) {
  platform::ReplaceThroughCopy(
      DailyFileName, DailyTemporaryName,
      [&](int copy_descriptor) {
        platform::RecordFile source(DailyFileName, DailyRecordSize);
        platform::RecordFile copy(DailyTemporaryName, DailyRecordSize);
        source.Reset();
        copy.AttachNew(copy_descriptor);
        // With index 3, records 0 to 2 are copied and record 3 is changed below. If the file holds
        // only one record, records 1 and 2 are written blank, so record 3 still lands in its
        // place.
        for (std::int32_t i = 0; i < visit.PlayerIndex; ++i) copy.Write(ReadOrBlank(source));
        DailyRecord record = DailyRecord::FromBytes(ReadOrBlank(source));
        record.DayCode = day_code;
        record.CandleLit = visit.CandleLit;
        record.IncenseBurned = visit.IncenseBurned;
        record.Confessed = visit.Confessed;
        copy.Write(record.ToBytes());
        while (!source.Eof()) copy.Write(ReadOrBlank(source));
        source.Close();
        copy.Close();
      },
      platform::MissingFile::Create);
}

}  // namespace

// Raw keeps the whole record, so bytes outside the four decoded fields survive a load and a save.
DailyRecord DailyRecord::FromBytes(std::span<const std::uint8_t, DailyRecordSize> bytes) {
  DailyRecord record;
  std::copy(bytes.begin(), bytes.end(), record.Raw.begin());
  record.DayCode = shared::GetI16(bytes, DayCodeOffset);
  record.CandleLit = bytes[CandleLitOffset];
  record.IncenseBurned = bytes[IncenseBurnedOffset];
  record.Confessed = bytes[ConfessedOffset];
  return record;
}

// Starts from Raw and lays the four fields over it; a change made to those bytes in Raw alone is
// lost.
std::array<std::uint8_t, DailyRecordSize> DailyRecord::ToBytes() const {
  DailyBytes bytes = Raw;
  shared::PutI16(bytes, DayCodeOffset, DayCode);
  bytes[CandleLitOffset] = CandleLit;
  bytes[IncenseBurnedOffset] = IncenseBurned;
  bytes[ConfessedOffset] = Confessed;
  return bytes;
}

// March 5 gives 305 and December 31 gives 1231.
std::int16_t DayCodeOf(std::uint16_t month, std::uint16_t day) {
  return static_cast<std::int16_t>(month * 100 + day);
}

std::string NodeInfoName() {
  return "INFO." + std::to_string(door::Door.NodeNumber);
}

void LoadCurrentPlayer(VisitState& visit) {
  std::string info_name = NodeInfoName();
  platform::TextFile info(info_name);
  // A missing file is told to the sysop; the first read then fails with "file not open".
  if (info.TryReset() != 0) door::LocalWriteLine(info_name + " is missing!!");
  visit.PlayerIndex = ParsePlayerIndex(info.ReadLine(NodeInfoLineLength));
  for (int line = 2; line <= 6; ++line) info.ReadLine(NodeInfoLineLength);
  info.Close();
  visit.Player = ReadPlayerRecord(visit.PlayerIndex);
}

void LoadDailyFlags(VisitState& visit) {
  platform::RecordFile daily(DailyFileName, DailyRecordSize);
  std::uint16_t code = daily.TryReset();
  // Cleared before any return, so a missing file or a record of another day leaves all three flags
  // at 0.
  visit.CandleLit = visit.IncenseBurned = visit.Confessed = 0;
  if (code != 0) {
    // Told to the sysop whatever kept the file from opening. A missing file is no error: the
    // visit starts from a blank record and SaveVisit creates the file.
    door::LocalWriteLine();
    door::LocalWriteLine("VESPERAL.DAT is missing!!!");
    if (code == platform::dos_error::FileNotFound) return;
    platform::RunError(code);
  }
  DailyBytes bytes{};
  // Reads index + 1 records and keeps the last. Past the end of the file that is a blank one,
  // whose day code 0 matches no real date.
  for (std::int32_t i = 0; i <= visit.PlayerIndex; ++i) bytes = ReadOrBlank(daily);
  daily.Close();
  DailyRecord record = DailyRecord::FromBytes(bytes);
  if (record.DayCode != DayCodeOf(visit.Month, visit.Day)) return;
  visit.CandleLit = record.CandleLit;
  visit.IncenseBurned = record.IncenseBurned;
  visit.Confessed = record.Confessed;
}

void SaveVisit(const VisitState& visit) {
  platform::Date today = platform::GetDate();
  // The index counts from 0 but the record number here from 1, so index 0 is record 1.
  ReplacePlayerRecord(visit.Player, static_cast<std::uint16_t>(visit.PlayerIndex + 1));
  ReplaceNodeInfoMinutes();
  // The flags are stored under the date read at saving, not under visit.Month and visit.Day.
  if (visit.EnteredChurch == 1) ReplaceDailyRecord(visit, DayCodeOf(today.Month, today.Day));
}

}  // namespace church
