/*
 * Maps run-time error codes to fixed message texts by searching a constant table from front to
 * back. The returned views point at string literals, so they stay valid for the whole run and
 * callers need not copy them.
 */
#include "platform/dos/error_messages.h"

#include <array>
#include <utility>

namespace platform {
namespace {

// The size must be raised with each added entry: too many initialisers do not compile, while too
// few leave trailing pairs of code 0 and empty text. The search does not rely on the ascending
// order.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 37> ErrorMessages = {{
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Bad file handle"},
    {12, "Bad file access code"},
    {15, "Bad drive number"},
    {16, "Can't remove current dir"},
    {17, "Can't rename across drives"},
    {100, "Disk read error, read past eof on Typed File"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Bad numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown diskette unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown diskette type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check"},
    {202, "Stack overflow"},
    {203, "Heap overflow (Not enough memory to run)"},
    {204, "Bad pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Bad floating point operation"},
}};

}  // namespace

std::string_view ErrorMessage(std::uint16_t code) {
  for (const auto& [message_code, message] : ErrorMessages)
    if (message_code == code) return message;
  // A code in a gap of the table, such as 80, ends here with an empty view.
  return {};
}

}  // namespace platform
