/*
 * Translates between the fixed 236-byte record and the fields the church works with. Reading keeps
 * a full copy of the bytes beside the decoded fields; writing starts from that copy and lays the
 * fields over it at the same offsets. Bytes without a field therefore pass through unchanged, and
 * a field added here must be handled in both directions.
 */
#include "church/player_record.h"

#include "shared/record_field.h"

namespace church {
namespace {

// Byte positions from the start of the record. Several multi-byte fields start at odd positions,
// such as Gold at 109, so they go through the Get and Put helpers instead of a struct laid over
// the bytes.
constexpr std::size_t NameOffset = 0;
constexpr std::size_t ForfeitValueOffset = 72;
constexpr std::size_t GoldOffset = 109;
constexpr std::size_t DefenseOffset = 117;
constexpr std::size_t StrengthOffset = 119;
constexpr std::size_t CharmOffset = 121;
constexpr std::size_t ForfeitNameOffset = 131;
constexpr std::size_t ForfeitNumberOffset = 152;
constexpr std::size_t DeadFlagOffset = 154;
constexpr std::size_t SexOffset = 162;
constexpr std::size_t SpouseLinkOffset = 208;
constexpr std::size_t SpouseIndexOffset = 221;

}  // namespace

PlayerRecord PlayerRecord::FromBytes(std::span<const std::uint8_t, PlayerRecordSize> bytes) {
  using namespace shared;
  PlayerRecord r;
  std::copy(bytes.begin(), bytes.end(), r.Raw.begin());
  // The second argument is a count, not an end: the name's field is the 72 bytes from 0 to 71,
  // right up to ForfeitValue.
  r.Name = CountedString<255>::FromRecord(bytes.subspan(NameOffset, ForfeitValueOffset));
  r.ForfeitValue = GetI16(bytes, ForfeitValueOffset);
  r.Gold = GetI32(bytes, GoldOffset);
  r.Defense = GetU16(bytes, DefenseOffset);
  r.Strength = GetU16(bytes, StrengthOffset);
  r.Charm = GetU16(bytes, CharmOffset);
  r.ForfeitName = CountedString<20>::FromRecord(
      bytes.subspan(ForfeitNameOffset, CountedString<20>::RecordSize));
  r.ForfeitNumber = GetI16(bytes, ForfeitNumberOffset);
  r.DeadFlag = bytes[DeadFlagOffset];
  r.Sex = bytes[SexOffset];
  r.SpouseLink = GetI16(bytes, SpouseLinkOffset);
  r.SpouseIndex = GetI16(bytes, SpouseIndexOffset);
  return r;
}

std::array<std::uint8_t, PlayerRecordSize> PlayerRecord::ToBytes() const {
  using namespace shared;
  // A change of Gold touches bytes 109 to 112 only; 113 to 116 belong to no field here and keep
  // what was read. Name is not put back, so editing it has no effect on the file.
  std::array<std::uint8_t, PlayerRecordSize> bytes = Raw;
  std::span<std::uint8_t> out(bytes);
  PutI16(out, ForfeitValueOffset, ForfeitValue);
  PutI32(out, GoldOffset, Gold);
  PutU16(out, DefenseOffset, Defense);
  PutU16(out, StrengthOffset, Strength);
  PutU16(out, CharmOffset, Charm);
  // A stored text is rewritten only when the church changed it: its bytes as read may hold a
  // length above the capacity, which the text itself cannot carry.
  std::span<std::uint8_t> forfeit_name =
      out.subspan(ForfeitNameOffset, CountedString<20>::RecordSize);
  if (ForfeitName != CountedString<20>::FromRecord(forfeit_name))
    ForfeitName.ToRecord(forfeit_name);
  PutI16(out, ForfeitNumberOffset, ForfeitNumber);
  out[DeadFlagOffset] = DeadFlag;
  out[SexOffset] = Sex;
  PutI16(out, SpouseLinkOffset, SpouseLink);
  PutI16(out, SpouseIndexOffset, SpouseIndex);
  return bytes;
}

}  // namespace church
