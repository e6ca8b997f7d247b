#pragma once
// The exit report: what ended the program, on the local screen, to the caller and in the
// error log VESPERAL\VESPERAL.ERR.

#include <cstdint>
#include <string>

namespace door {

void ExitReport();
void InstallExitReport();  // the program's first exit procedure

std::string ErrorText(std::uint16_t code);
std::string ExitReasonText(std::uint16_t code);
void ExitMessage(std::uint8_t code);
std::string Hex4(std::uint16_t value);

}  // namespace door
