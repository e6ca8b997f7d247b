/*
 * Reads and writes 16-bit and 32-bit integers in a byte record, low byte first whatever the host's
 * byte order. The caller must pass an offset with 2 or 4 bytes left in the record.
 */
#pragma once
// Little-endian fields of fixed-size file records.

#include <cstdint>
#include <span>

namespace shared {

inline std::uint16_t GetU16(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}
inline std::int16_t GetI16(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::int16_t>(GetU16(record, offset));
}
// Starts at the highest byte, so each shift makes room for the next lower one: bytes 78 56 34 12
// become 12345678h.
inline std::int32_t GetI32(std::span<const std::uint8_t> record, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | record[offset + i];
  return static_cast<std::int32_t>(value);
}
inline void PutU16(std::span<std::uint8_t> record, std::size_t offset, std::uint16_t value) {
  record[offset] = static_cast<std::uint8_t>(value);
  record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void PutI16(std::span<std::uint8_t> record, std::size_t offset, std::int16_t value) {
  PutU16(record, offset, static_cast<std::uint16_t>(value));
}
// Shifts the unsigned bits, so a negative value keeps its two's complement form: -2 is stored as
// FE FF FF FF.
inline void PutI32(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace shared
