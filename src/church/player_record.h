#pragma once
// One 236-byte record of the host game's PLAYER.DAT and the fields the church uses. A record
// written back is the record read, with only these fields changed.

#include <array>
#include <cstdint>
#include <span>

#include "shared/counted_string.h"

namespace church {

inline constexpr std::size_t PlayerRecordSize = 236;

struct PlayerRecord {
  std::array<std::uint8_t, PlayerRecordSize> Raw{};  // every byte as read

  shared::CountedString<255> Name;  // never written back
  std::int16_t ForfeitValue = 0;
  std::int32_t Gold = 0;
  std::uint16_t Defense = 0;
  std::uint16_t Strength = 0;
  std::uint16_t Charm = 0;
  shared::CountedString<20> ForfeitName;
  std::int16_t ForfeitNumber = 0;
  std::uint8_t DeadFlag = 0;
  std::uint8_t Sex = 0;  // 5 is female, any other value male
  std::int16_t SpouseLink = -1;
  std::int16_t SpouseIndex = -1;

  static PlayerRecord FromBytes(std::span<const std::uint8_t, PlayerRecordSize> bytes);
  std::array<std::uint8_t, PlayerRecordSize> ToBytes() const;
};

inline constexpr std::uint8_t FemaleSex = 5;

}  // namespace church
