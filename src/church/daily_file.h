#pragma once
// The visit's frame: who plays (INFO.<node> and PLAYER.DAT), the day's once-a-day flags
// (VESPERAL\VESPERAL.DAT) and the write-back at the end of the visit.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "church/visit_state.h"

namespace church {

inline constexpr std::size_t DailyRecordSize = 26;

// One record of VESPERAL\VESPERAL.DAT; record i belongs to the player with index i. A blank
// record (every byte 0: empty name, DayCode 0, no flags) stands for a player not seen yet.
struct DailyRecord {
  std::array<std::uint8_t, DailyRecordSize> Raw{};  // every byte as read; the name lives here
  std::int16_t DayCode = 0;                         // month * 100 + day of the last write
  std::uint8_t CandleLit = 0;
  std::uint8_t IncenseBurned = 0;
  std::uint8_t Confessed = 0;

  static DailyRecord FromBytes(std::span<const std::uint8_t, DailyRecordSize> bytes);
  std::array<std::uint8_t, DailyRecordSize> ToBytes() const;
};

std::int16_t DayCodeOf(std::uint16_t month, std::uint16_t day);

// "INFO." and the node number.
std::string NodeInfoName();

void LoadCurrentPlayer(VisitState& visit);
void LoadDailyFlags(VisitState& visit);
void SaveVisit(const VisitState& visit);

}  // namespace church
