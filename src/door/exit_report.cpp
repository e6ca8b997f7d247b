/*
 * Makes ExitReport the exit procedure; a later InstallDoorExitHandler call saves that pointer, and
 * DoorExitHandler puts it back once its own work is done.
 */
#include "door/exit_report.h"

#include "platform/runtime.h"

namespace door {

// Placeholders until the exit report exists.
void ExitReport() {}
void InstallExitReport() { platform::ExitProc = ExitReport; }
std::string ErrorText(std::uint16_t code) { return std::to_string(code); }
std::string ExitReasonText(std::uint16_t code) { return std::to_string(code); }
void ExitMessage(std::uint8_t) {}
std::string Hex4(std::uint16_t) { return "0000"; }

}  // namespace door
