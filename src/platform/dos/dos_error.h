#pragma once
// The DOS and file-layer error codes that file operations report and run-time errors carry.

#include <cstdint>

namespace platform {

namespace dos_error {
inline constexpr std::uint16_t FileNotFound = 2;
inline constexpr std::uint16_t PathNotFound = 3;
inline constexpr std::uint16_t TooManyOpenFiles = 4;
inline constexpr std::uint16_t AccessDenied = 5;
inline constexpr std::uint16_t FileAlreadyExists = 80;
inline constexpr std::uint16_t ReadPastEnd = 100;
inline constexpr std::uint16_t DiskWriteError = 101;
inline constexpr std::uint16_t FileNotOpen = 103;
inline constexpr std::uint16_t FileNotOpenForInput = 104;
inline constexpr std::uint16_t FileNotOpenForOutput = 105;
inline constexpr std::uint16_t BadNumericFormat = 106;
}  // namespace dos_error

}  // namespace platform
